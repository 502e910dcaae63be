#include "versions.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <limits>

const char *const kInstalledVersionFile = "data/ver.txt";
const char *const kOfferedVersionFile = "maj.txt";

qint32 parseComponent(const QByteArray &line)
{
    // strtoll with base 0 follows the rules of "%i" and, unlike sscanf,
    // reports an overflow instead of leaving it undefined.
    const long long value = std::strtoll(line.constData(), nullptr, 0);
    return qint32(std::clamp<long long>(value, std::numeric_limits<qint32>::min(),
                                        std::numeric_limits<qint32>::max()));
}

bool readVersionFile(const QString &fileName, Version *version, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    version->clear();
    while (version->size() < 3 && !file.atEnd())
        version->push_back(parseComponent(file.readLine()));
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
    Version installed;
    Version offered;
    QString problem;
    if (!readVersionFile(installedFile, &installed, &problem)
        || !readVersionFile(offeredFile, &offered, &problem))
        return {Verdict::Unreadable, problem};
    return {isNewer(installed, offered) ? Verdict::Newer : Verdict::NotNewer, QString()};
}
