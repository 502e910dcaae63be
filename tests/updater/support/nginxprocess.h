#ifndef NGINXPROCESS_H
#define NGINXPROCESS_H

// What every local nginx of the tests and benchmarks needs: the program, a
// free loopback port and a clean stop.

#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

// Debian installs nginx in /usr/sbin, which a plain user's PATH may lack.
inline QString nginxProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
}

// 0 when no port could be had.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

inline void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

#endif
