/*
 * Starts nginx in the foreground from a configuration it writes into the work folder, then waits
 * until the chosen loopback port accepts a connection. url builds addresses on that port, which
 * start sets, so start must have succeeded before url is used.
 */
#include "localnginx.h"

#include "nginxprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

LocalNginx::LocalNginx(const QString &workDir, const QString &rootDir)
    : workDir(workDir), rootDir(rootDir)
{
}

LocalNginx::~LocalNginx()
{
    stopProcess(process);
}

bool LocalNginx::start()
{
    port = freeLoopbackPort();
    const QString dir = QDir(workDir).absolutePath();
    // daemon off and master_process off keep nginx as the one process QProcess started, so its
    // state can be watched; every path nginx writes to lies under the work folder.
    QString config = QStringLiteral(
        "daemon off;\n"
        "master_process off;\n"
        "pid %1/nginx.pid;\n"
        "error_log %1/error.log;\n"
        "events { worker_connections 64; }\n"
        "http {\n"
        "  access_log off;\n"
        "  client_body_temp_path %1/client_body;\n"
        "  proxy_temp_path %1/proxy;\n"
        "  fastcgi_temp_path %1/fastcgi;\n"
        "  uwsgi_temp_path %1/uwsgi;\n"
        "  scgi_temp_path %1/scgi;\n"
        "  default_type application/octet-stream;\n"
        "  sendfile on;\n"
        "  tcp_nopush on;\n"
        "  server { listen 127.0.0.1:%2; root %3; }\n"
        "}\n").arg(dir).arg(port).arg(QDir(rootDir).absolutePath());
    if (geteuid() == 0)
        config.prepend("user root;\n"); // root's own files stay readable
    QFile file(dir + "/nginx.conf");
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        error = QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    file.close();

    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // -e names the error log before the configuration is read, so startup errors also land in the
    // work folder.
    process.start(nginxProgram(), {"-p", dir, "-c", file.fileName(), "-e", dir + "/error.log"});
    if (!process.waitForStarted(5000)) {
        error = QStringLiteral("Cannot start nginx: %1").arg(process.errorString());
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Up to ten seconds of probes, each waiting half a second plus a 50 ms pause, ending early if
    // nginx exits.
    while (waited.elapsed() < 10000 && process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(500))
            return true;
        QThread::msleep(50);
    }
    error = QStringLiteral("nginx did not answer on port %1; see %2/error.log").arg(port).arg(dir);
    return false;
}

QString LocalNginx::url(const QString &path) const
{
    // The path is appended as given, so it needs its leading slash: "/a.bin" on port 8080 ends the
    // address with ":8080/a.bin".
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}
