#ifndef NGINXFIXTURE_H
#define NGINXFIXTURE_H

#include <QByteArray>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

// nginx from the system on two free loopback ports, with its configuration,
// logs, temporary files, certificates and password file in a temporary folder.
// It serves the files written with put() over HTTP and over HTTPS; /private/
// asks for basic authentication (user(), password()); on HTTP, /loop
// redirects to itself and /to-https to /maj.txt over HTTPS; on HTTPS, /to-http
// redirects to /maj.txt over plain HTTP. Stopped when the fixture goes.
class NginxFixture
{
public:
    NginxFixture();
    ~NginxFixture();

    bool start();
    QString errorString() const { return error; }

    void put(const QString &path, const QByteArray &content) const;
    QString url(const QString &path, const QString &userInfo = QString()) const;
    QString httpsUrl(const QString &path) const;
    static QString user() { return QStringLiteral("tarn"); }
    static QString password() { return QStringLiteral("wick-Pa55"); }

    // Adds the test CA to the process's default TLS configuration.
    void trustCertificate() const;

private:
    bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);
    bool makeCertificates();
    bool writeConfiguration();
    bool waitUntilListening();
    QByteArray readLog() const;
    bool bindFailed() const;
    void stop();
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QProcess nginx;
    quint16 httpPort = 0;
    quint16 httpsPort = 0;
    QString error;
};

#endif
