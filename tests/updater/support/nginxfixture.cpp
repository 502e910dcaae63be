#include "nginxfixture.h"

#include "nginxprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QThread>
#include <unistd.h>

namespace {
bool writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

NginxFixture::NginxFixture()
{
    QDir(dir.path()).mkpath(QStringLiteral("www/private"));
    QDir(dir.path()).mkpath(QStringLiteral("temp"));
}

NginxFixture::~NginxFixture()
{
    stop();
}

bool NginxFixture::run(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        error = QStringLiteral("%1 %2 failed: %3 %4").arg(program, arguments.join(QLatin1Char(' ')),
                                                         process.errorString(),
                                                         QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

bool NginxFixture::makeCertificates()
{
    const QStringList ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    QByteArray hash;
    return run("openssl", QStringList{"req", "-x509"} + ecKey
                              + QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2",
                                            "-subj", "/CN=Tarnwick test CA",
                                            "-addext", "basicConstraints=critical,CA:TRUE",
                                            "-addext", "keyUsage=critical,keyCertSign,cRLSign"})
        && run("openssl", QStringList{"req"} + ecKey
                              + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"})
        && writeFile(path("server.ext"), "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                         "basicConstraints=CA:FALSE\n"
                                         "extendedKeyUsage=serverAuth\n")
        && run("openssl", {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                           "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "server.ext"})
        && run("openssl", {"passwd", "-apr1", password()}, &hash)
        && writeFile(path("htpasswd"), user().toLatin1() + ':' + hash.trimmed() + '\n');
}

bool NginxFixture::writeConfiguration()
{
    httpPort = freeLoopbackPort();
    httpsPort = freeLoopbackPort();
    QString conf = QStringLiteral(
        "%1"
        "daemon off;\n"
        "master_process off;\n"
        "worker_processes 1;\n"
        "pid %2/nginx.pid;\n"
        "error_log %2/error.log;\n"
        "events { worker_connections 64; }\n"
        "http {\n"
        "  access_log off;\n"
        "  default_type application/octet-stream;\n"
        "  client_body_temp_path %2/temp/body;\n"
        "  proxy_temp_path %2/temp/proxy;\n"
        "  fastcgi_temp_path %2/temp/fastcgi;\n"
        "  uwsgi_temp_path %2/temp/uwsgi;\n"
        "  scgi_temp_path %2/temp/scgi;\n"
        "  root %2/www;\n"
        "  server {\n"
        "    listen 127.0.0.1:%3;\n"
        "    location /private/ { auth_basic \"tarnwick\"; auth_basic_user_file %2/htpasswd; }\n"
        "    location = /loop { return 301 /loop; }\n"
        "    location = /to-https { return 302 https://127.0.0.1:%4/maj.txt; }\n"
        "  }\n"
        "  server {\n"
        "    listen 127.0.0.1:%4 ssl;\n"
        "    ssl_certificate %2/server.crt;\n"
        "    ssl_certificate_key %2/server.key;\n"
        "    location = /to-http { return 302 http://127.0.0.1:%3/maj.txt; }\n"
        "  }\n"
        "}\n");
    conf = conf.arg(geteuid() == 0 ? QStringLiteral("user root;\n") : QString(), dir.path())
               .arg(httpPort)
               .arg(httpsPort);
    return writeFile(path("nginx.conf"), conf.toUtf8());
}

bool NginxFixture::waitUntilListening()
{
    const QDeadlineTimer deadline(10000);
    for (quint16 port : {httpPort, httpsPort}) {
        for (;;) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(500))
                break;
            if (nginx.state() == QProcess::NotRunning || deadline.hasExpired() || bindFailed()) {
                error = QStringLiteral("nginx did not listen on port %1: %2 %3")
                            .arg(port)
                            .arg(QString::fromLocal8Bit(nginx.readAllStandardError()),
                                 QString::fromLocal8Bit(readLog()));
                return false;
            }
            QThread::msleep(50);
        }
    }
    return true;
}

bool NginxFixture::start()
{
    if (!dir.isValid()) {
        error = dir.errorString();
        return false;
    }
    if (!makeCertificates())
        return false;
    // A port found free may be taken by someone else before nginx binds it:
    // then try again on other ports.
    constexpr int Attempts = 4;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        QFile::remove(path("error.log"));
        if (!writeConfiguration())
            return false;
        nginx.setWorkingDirectory(dir.path());
        nginx.start(nginxProgram(), {"-p", dir.path(), "-e", path("error.log"), "-c", path("nginx.conf")});
        if (!nginx.waitForStarted(10000)) {
            error = QStringLiteral("nginx: %1").arg(nginx.errorString());
            return false;
        }
        const bool listening = waitUntilListening();
        if (listening && !bindFailed())
            return true;
        stop();
        if (!bindFailed())
            return false;
        error = QStringLiteral("nginx could not bind its ports in %1 attempts: %2")
                    .arg(Attempts)
                    .arg(QString::fromLocal8Bit(readLog()));
    }
    return false;
}

QByteArray NginxFixture::readLog() const
{
    QFile log(path("error.log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// nginx reports a port it could not take in its log, while another program may
// answer on that port in its place.
bool NginxFixture::bindFailed() const
{
    return readLog().contains("bind() to");
}

void NginxFixture::stop()
{
    stopProcess(nginx);
}

void NginxFixture::put(const QString &name, const QByteArray &content) const
{
    if (!writeFile(dir.filePath(QStringLiteral("www") + name), content))
        qFatal("cannot write %s", qPrintable(name));
}

QString NginxFixture::url(const QString &name, const QString &userInfo) const
{
    const QString at = userInfo.isEmpty() ? QString() : userInfo + QLatin1Char('@');
    return QStringLiteral("http://") + at + QStringLiteral("127.0.0.1:") + QString::number(httpPort) + name;
}

QString NginxFixture::httpsUrl(const QString &name) const
{
    return QStringLiteral("https://127.0.0.1:") + QString::number(httpsPort) + name;
}

void NginxFixture::trustCertificate() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(path("ca.crt")));
    QSslConfiguration::setDefaultConfiguration(config);
}
