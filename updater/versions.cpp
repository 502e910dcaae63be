#include "versions.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

const char *const kInstalledVersionFile = "data/ver.txt";
const char *const kOfferedVersionFile = "maj.txt";

namespace {

// Reads past the rest of a line, in bounded pieces that are not kept: a
// look ahead finds the line feed, and what comes before it is skipped, which
// a file does by seeking.
void passRestOfLine(QIODevice *device)
{
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 seen = device->peek(piece.data(), piece.size());
        if (seen <= 0)
            return;
        const char *feed = static_cast<const char *>(std::memchr(piece.constData(), '\n', size_t(seen)));
        const qint64 length = feed ? feed - piece.constData() + 1 : seen;
        if (device->skip(length) != length || feed)
            return;
    }
}

// The start of the next line, at most kVersionLineKept bytes; the rest of the
// line is passed over, so that a line of any length costs no more memory than
// a short one. False when no line is left.
bool readLineStart(QIODevice *device, QByteArray *start)
{
    char buffer[kVersionLineKept + 1]; // readLine ends what it reads with a zero
    const qint64 length = device->readLine(buffer, sizeof buffer);
    if (length <= 0)
        return false;
    *start = QByteArray(buffer, int(length));
    if (buffer[length - 1] != '\n')
        passRestOfLine(device);
    return true;
}

} // namespace

qint32 parseComponent(const QByteArray &line, bool *found)
{
    // strtoll with base 0 follows the rules of "%i" and, unlike sscanf,
    // reports an overflow instead of leaving it undefined.
    char *end = nullptr;
    const long long value = std::strtoll(line.constData(), &end, 0);
    if (found)
        *found = end != line.constData();
    return qint32(std::clamp<long long>(value, std::numeric_limits<qint32>::min(),
                                        std::numeric_limits<qint32>::max()));
}

VersionLines readVersionLines(QIODevice *device)
{
    VersionLines lines;
    QByteArray line;
    while (lines.version.size() < 3 && readLineStart(device, &line)) {
        bool found = false;
        lines.version.push_back(parseComponent(line, &found));
        lines.numbered = lines.numbered || found;
    }
    return lines;
}

bool readVersionFile(const QString &fileName, VersionLines *lines, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    *lines = readVersionLines(&file);
    return true;
}

bool isNewer(const Version &installed, const Version &offered)
{
    for (std::size_t i = 0; i < offered.size() && i < 3; ++i) {
        const qint32 mine = i < installed.size() ? installed[i] : 0;
        if (offered[i] != mine)
            return offered[i] > mine;
    }
    return false;
}

VersionCheck compareVersionFiles(const QString &installedFile, const QString &offeredFile)
{
    VersionLines installed;
    VersionLines offered;
    QString problem;
    if (!readVersionFile(installedFile, &installed, &problem)
        || !readVersionFile(offeredFile, &offered, &problem))
        return {Verdict::Unreadable, problem};
    // An empty file or a page of text gives no number: a failure, not version 0.
    if (!offered.numbered)
        return {Verdict::NoVersion, offeredFile};
    return {isNewer(installed.version, offered.version) ? Verdict::Newer : Verdict::NotNewer, QString()};
}
