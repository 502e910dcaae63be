// Times curl -o and HttpClient (into a DownloadFile, as the updater saves its
// downloads) fetching the same file from a local nginx, and reports the peak
// memory of the process that ran HttpClient. Our throughput is given, from one
// and the same round, up to the end of the body, as curl -o's is, and with
// DownloadFile::commit, whose fsync makes the file durable before it takes the
// target's name; the curl target is judged on both.
//
//   bench_download [size in MiB, default 1024]
//
// Our side runs as a child process (this program with --fetch) so that its
// peak memory (VmHWM) holds nothing of the file generation or of the parent.

#include "downloadfile.h"
#include "httpclient.h"
#include "localnginx.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {

constexpr int Rounds = 4;

qint64 peakMemoryKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The updater's download path: HttpClient into a DownloadFile, committed on success.
int fetch(const QUrl &url, const QString &target)
{
    DownloadFile file(target);
    if (!file.open()) {
        std::fprintf(stderr, "Cannot open %s: %s\n", qPrintable(target), qPrintable(file.errorString()));
        return 1;
    }
    HttpClient client;
    client.setHost(url.host(), HttpClient::ConnectionModeHttp, quint16(url.port(0)));
    const int id = client.get(url.path(QUrl::FullyEncoded), file.device());
    int result = 1;
    double commitSeconds = 0;
    QObject::connect(&client, &HttpClient::requestFinished, [&](int finished, bool error) {
        if (finished != id)
            return;
        QElapsedTimer commitTimer;
        commitTimer.start();
        if (error)
            std::fprintf(stderr, "Download failed: %s\n", qPrintable(client.errorString()));
        else if (!file.commit())
            std::fprintf(stderr, "Cannot save %s: %s\n", qPrintable(target), qPrintable(file.errorString()));
        else
            result = 0;
        commitSeconds = commitTimer.nsecsElapsed() / 1e9;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    std::printf("%lld %f\n", peakMemoryKiB(), commitSeconds);
    return result;
}

bool writeSample(const QString &path, qint64 mib)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    quint32 x = 2463534242u; // xorshift: bytes that no layer can shortcut
    for (char &c : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    for (qint64 i = 0; i < mib; ++i) {
        block[0] = char(i);
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

// Runs a program to its end; answers the elapsed seconds, or -1 when it failed.
double timed(const QString &program, const QStringList &args, QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (output)
        *output = process.readAllStandardOutput();
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == "--fetch" && args.size() == 4)
        return fetch(QUrl(args[2]), args[3]);

    const qint64 mib = args.size() > 1 ? args[1].toLongLong() : 1024;
    if (mib <= 0) {
        std::fprintf(stderr, "usage: bench_download [size in MiB]\n");
        return 2;
    }
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("www");
    const QString sample = dir.filePath("www/update.bin");
    if (!writeSample(sample, mib)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(sample));
        return 1;
    }
    LocalNginx nginx(dir.path(), dir.filePath("www"));
    if (!nginx.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    const QString url = nginx.url("/update.bin");
    const QString curlOut = dir.filePath("curl.bin"), ourOut = dir.filePath("update.bin");
    const qint64 bytes = mib * 1024 * 1024;

    // Each run starts with no dirty pages left by the one before (sync), and the
    // rounds alternate which side goes first: neither pays for the other's writes.
    // Our best round is the one with the best time including the commit; its
    // time to the end of the body is reported from that same round.
    double curlBest = 1e300, ourCommittedBest = 1e300, ourBodyInBest = 0;
    qint64 peakKiB = 0;
    const auto runCurl = [&] {
        ::sync();
        const double seconds = timed("curl", {"-sS", "-o", curlOut, url});
        const bool complete = QFileInfo(curlOut).size() == bytes;
        QFile::remove(curlOut);
        curlBest = std::min(curlBest, seconds);
        return seconds >= 0 && complete;
    };
    const auto runOurs = [&] {
        ::sync();
        QByteArray childOut;
        const double seconds = timed(app.applicationFilePath(), {"--fetch", url, ourOut}, &childOut);
        const bool complete = QFileInfo(ourOut).size() == bytes;
        QFile::remove(ourOut);
        // The child answers its peak memory and how long DownloadFile::commit took.
        const QList<QByteArray> figures = childOut.trimmed().split(' ');
        peakKiB = std::max(peakKiB, figures.value(0).toLongLong());
        if (seconds >= 0 && seconds < ourCommittedBest) {
            ourCommittedBest = seconds;
            ourBodyInBest = seconds - figures.value(1).toDouble();
        }
        return seconds >= 0 && complete;
    };
    for (int round = 0; round < Rounds; ++round) {
        const bool ok = round % 2 == 0 ? runCurl() && runOurs() : runOurs() && runCurl();
        if (!ok) {
            std::fprintf(stderr, "A download failed or is incomplete\n");
            return 1;
        }
    }

    const double curlRate = bytes / curlBest / 1e6;
    const double bodyRate = bytes / ourBodyInBest / 1e6, committedRate = bytes / ourCommittedBest / 1e6;
    const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    const auto rate = [curlRate](double r) {
        return QStringLiteral("%1 MB/s (%2 x curl)").arg(r, 0, 'f', 0).arg(r / curlRate, 0, 'f', 2);
    };
    QTextStream out(stdout);
    out << "File: " << mib << " MiB from nginx on 127.0.0.1, best of " << Rounds << " rounds\n"
        << "curl -o:                                       " << QString::number(curlRate, 'f', 0) << " MB/s\n"
        << "HttpClient -> DownloadFile, to the body's end: " << rate(bodyRate) << "\n"
        << "  same round, with DownloadFile::commit:       " << rate(committedRate) << "\n"
        << "  (the commit adds fsync + rename + the folder's fsync, which curl -o does not do)\n"
        << "Peak memory (VmHWM) of the HttpClient process: "
        << QString::number(peakKiB / 1024.0, 'f', 1) << " MiB\n"
        << "Target throughput >= curl, to the body's end: " << verdict(bodyRate >= curlRate) << "\n"
        << "Target throughput >= curl, with the commit:   " << verdict(committedRate >= curlRate) << "\n"
        << "Target peak memory < 32 MB:                   " << verdict(peakKiB * 1024 < 32 * 1000 * 1000) << "\n";
    return 0;
}
