#ifndef TEMOINMAJ_H
#define TEMOINMAJ_H

#include <QDir>
#include <QFile>
#include <QStringList>

// A stand-in updater: a shell script named "tarnwick" that waits a moment,
// then writes to `trace` its label, its argument count and arguments, its
// working directory and the variable QUORVEL_TEMOIN from its environment.
inline void ecrireTemoin(const QString &dossier, const QString &label, const QString &trace,
                         bool executable = true)
{
    QFile script(QDir(dossier).filePath(QStringLiteral("tarnwick")));
    if (!script.open(QIODevice::WriteOnly))
        qFatal("cannot write %s: %s", qPrintable(script.fileName()), qPrintable(script.errorString()));
    script.write(QStringLiteral("#!/bin/sh\n"
                                "sleep 0.3\n"
                                "{ echo %1; echo $#; for a in \"$@\"; do echo \"$a\"; done;"
                                " pwd -P; echo \"$QUORVEL_TEMOIN\"; } > '%2'\n")
                     .arg(label, trace)
                     .toUtf8());
    script.close();
    QFile::Permissions droits = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        droits |= QFile::ExeOwner;
    script.setPermissions(droits);
}

// The lines the stand-in wrote, or an empty list if it never ran.
inline QStringList lireTrace(const QString &trace)
{
    QFile f(trace);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

#endif
