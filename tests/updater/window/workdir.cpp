/*
 * Gives each test a working folder with a data subfolder and makes it current until the object
 * goes. The default constructor owns a QTemporaryDir that removes the folder afterwards. The other
 * constructor uses a folder that already exists. The file helpers resolve names against that
 * folder, and writeSettings builds the updater's INI through write.
 */
#include "workdir.h"

#include "childrow.h"

#include <QDir>
#include <QFile>

WorkDir::WorkDir()
    : temporary(std::make_unique<QTemporaryDir>()), previous(QDir::currentPath())
{
    // A child row run as another user may find no temporary folder it can use.
    if (!temporary->isValid())
        cannotSetUpRow(QStringLiteral("cannot make a folder in %1: %2").arg(QDir::tempPath(), temporary->errorString()));
    dir.setPath(temporary->path());
    // enter needs `dir` set, so it comes after the path is taken from the temporary folder.
    enter();
}

WorkDir::WorkDir(const QString &folder)
    : dir(folder), previous(QDir::currentPath())
{
    enter();
}

void WorkDir::enter()
{
    if (!dir.mkpath(QStringLiteral("data")) || !QDir::setCurrent(dir.path()))
        cannotSetUpRow(QStringLiteral("cannot set up %1").arg(dir.path()));
}

WorkDir::~WorkDir()
{
    // The body runs before the members are destroyed, so the old directory is current again before
    // the temporary folder is removed.
    QDir::setCurrent(previous);
}

void WorkDir::write(const QString &name, const QByteArray &content) const
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
}

QByteArray WorkDir::read(const QString &name) const
{
    QFile file(dir.filePath(name));
    // A missing or unreadable file reads as empty, like an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WorkDir::exists(const QString &name) const
{
    return QFile::exists(dir.filePath(name));
}

void WorkDir::writeSettings(const QString &siteMaj, const QString &siteUp) const
{
    QByteArray ini = "[GENERAL]\n";
    if (!siteMaj.isEmpty())
        ini += "site_maj=" + siteMaj.toLatin1() + "\n";
    if (!siteUp.isEmpty())
        ini += "site_up=" + siteUp.toLatin1() + "\n";
    write(QStringLiteral("data/update.ini"), ini);
}

QStringList WorkDir::entries() const
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}
