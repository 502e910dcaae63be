#ifndef VERSIONS_H
#define VERSIONS_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

class QIODevice;

// The installed version and the one downloaded by a check, in the working directory.
extern const char *const kInstalledVersionFile;
extern const char *const kOfferedVersionFile;

// A version: at most three components, one per line of a version file.
using Version = std::vector<qint32>;

// How much of the start of a version file's line is looked at: the number
// stands at the start, and a line may be of any length.
constexpr int kVersionLineKept = 4096;

// The component at the start of a line in the notation of scanf's "%i"
// (blanks, sign, 0x hexadecimal, 0 octal, decimal); 0 when the line starts
// with no number, and then *found is false; clamped to the 32-bit range.
qint32 parseComponent(const QByteArray &line, bool *found = nullptr);

// What the first three lines of a version file hold.
struct VersionLines
{
    Version version;
    bool numbered = false; // at least one of the lines holds a number
};

// Reads the first three lines from `device`, each kept up to kVersionLineKept
// bytes; the rest of a line is read past, and later lines are not read.
// Stops early at the end of the device or at a read error.
VersionLines readVersionLines(QIODevice *device);

// The same from a file. False, with the reason in *error, when the file cannot be opened.
bool readVersionFile(const QString &fileName, VersionLines *lines, QString *error);

// Whether `offered` is newer than `installed`: over the positions that
// `offered` supplies, the first that differs decides. A position that
// `installed` does not supply counts as 0.
bool isNewer(const Version &installed, const Version &offered);

enum class Verdict { Newer, NotNewer, Unreadable, NoVersion };

struct VersionCheck
{
    Verdict verdict;
    // Unreadable: names the file and why. NoVersion: the offered file, whose
    // first three lines hold no number; nothing to compare it by.
    QString problem;
};

// Reads both files and compares them; the offered file is not opened when
// the installed one cannot be.
VersionCheck compareVersionFiles(const QString &installedFile, const QString &offeredFile);

#endif
