#include "lanceurmaj.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
const QString nomMiseAJour = QStringLiteral("tarnwick");
}

QString cheminMiseAJour()
{
    const QFileInfo local(QDir::current(), nomMiseAJour);
    if (local.isFile() && local.isExecutable())
        return local.absoluteFilePath();
    return QStandardPaths::findExecutable(nomMiseAJour);
}

void lancerMiseAJour()
{
    const QString chemin = cheminMiseAJour();
    if (chemin.isEmpty())
        return;

    // Started directly, never through a shell; it shares our terminal.
    QProcess processus;
    processus.setProcessChannelMode(QProcess::ForwardedChannels);
    processus.setInputChannelMode(QProcess::ForwardedInputChannel);
    processus.start(chemin, QStringList());
    // Deliberately blocking: the main window stays frozen while it runs.
    processus.waitForFinished(-1);
}
