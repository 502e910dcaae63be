#ifndef LOCALNGINX_H
#define LOCALNGINX_H

#include <QProcess>
#include <QString>

// nginx serving one folder on a free 127.0.0.1 port, with its configuration,
// logs and temporary paths inside a folder of its own; stopped on destruction.
class LocalNginx
{
public:
    LocalNginx(const QString &workDir, const QString &rootDir);
    ~LocalNginx();

    bool start();
    QString url(const QString &path) const;
    QString errorString() const { return error; }

private:
    QString workDir, rootDir;
    quint16 port = 0;
    QProcess process;
    QString error;
};

#endif
