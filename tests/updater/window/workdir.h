#ifndef WORKDIR_H
#define WORKDIR_H

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A fresh working directory with a data/ folder, made current for the
// object's life: the updater reads and writes everything relative to it.
class WorkDir
{
public:
    WorkDir();
    // Works in `folder`, which is there already and is left in place.
    explicit WorkDir(const QString &folder);
    ~WorkDir();

    void write(const QString &name, const QByteArray &content) const;
    QByteArray read(const QString &name) const;
    bool exists(const QString &name) const;
    // data/update.ini with the two URLs; an empty URL leaves its key out.
    void writeSettings(const QString &siteMaj, const QString &siteUp = QString()) const;
    // Every entry of the folder, dangling links too, sorted, so a test can see
    // no temporary file is left.
    QStringList entries() const;

private:
    void enter();

    std::unique_ptr<QTemporaryDir> temporary;
    QDir dir;
    QString previous;
};

#endif
