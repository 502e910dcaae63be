#ifndef VERSIONS_H
#define VERSIONS_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

// The installed version and the one downloaded by a check, in the working directory.
extern const char *const kInstalledVersionFile;
extern const char *const kOfferedVersionFile;

// A version: at most three components, one per line of a version file.
using Version = std::vector<qint32>;

// The component at the start of a line in the notation of scanf's "%i"
// (blanks, sign, 0x hexadecimal, 0 octal, decimal); 0 when the line starts
// with no number; clamped to the 32-bit range.
qint32 parseComponent(const QByteArray &line);

// Reads the first three lines of a version file; later lines are passed over.
// False, with the reason in *error, when the file cannot be opened.
bool readVersionFile(const QString &fileName, Version *version, QString *error);

// Whether `offered` is newer than `installed`: over the positions that
// `offered` supplies, the first that differs decides. A position that
// `installed` does not supply counts as 0.
bool isNewer(const Version &installed, const Version &offered);

enum class Verdict { Newer, NotNewer, Unreadable };

struct VersionCheck
{
    Verdict verdict;
    QString problem; // names the unreadable file and why
};

// Reads both files and compares them; the offered file is not opened when
// the installed one cannot be.
VersionCheck compareVersionFiles(const QString &installedFile, const QString &offeredFile);

#endif
