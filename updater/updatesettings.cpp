#include "updatesettings.h"

#include "fichierini.h"

#include <QFile>
#include <QFileInfo>

const char *const kSettingsFile = "data/update.ini";

bool readUpdateUrl(const char *key, QString *url, QString *problem)
{
    const QString fileName = QString::fromLatin1(kSettingsFile);
    if (!QFileInfo(fileName).isFile()) {
        *problem = QStringLiteral("%1 introuvable").arg(fileName);
        return false;
    }
    // FichierIni takes a file it cannot read for one without the key.
    QFile readable(fileName);
    if (!readable.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("impossible de lire %1: %2").arg(fileName, readable.errorString());
        return false;
    }
    readable.close();
    FichierIni settings(kSettingsFile);
    const std::string value = settings.getValeur("GENERAL", key);
    if (settings.erreur) {
        *problem = QStringLiteral("cle %1 absente de la section GENERAL de %2")
                       .arg(QString::fromLatin1(key), QString::fromLatin1(kSettingsFile));
        return false;
    }
    // The file holds 8-bit text: each byte is one Latin-1 character.
    *url = QString::fromLatin1(value.data(), int(value.size()));
    return true;
}
