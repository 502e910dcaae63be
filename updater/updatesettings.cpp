#include "updatesettings.h"

#include "fichierini.h"

#include <QFileInfo>

const char *const kSettingsFile = "data/update.ini";

bool readUpdateUrl(const char *key, QString *url, QString *problem)
{
    if (!QFileInfo(QString::fromLatin1(kSettingsFile)).isFile()) {
        *problem = QStringLiteral("%1 introuvable").arg(QString::fromLatin1(kSettingsFile));
        return false;
    }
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
