// Checks and updates end to end against the in-process test server: verdicts,
// failed transfers that keep the earlier file, credentials, a second start.
#include "boxcatcher.h"
#include "faultserver.h"
#include "filesizelimit.h"
#include "httpclient.h"
#include "window.h"
#include "windowprobe.h"
#include "workdir.h"

#include <QProgressBar>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstring>

Q_DECLARE_METATYPE(FaultServer::Response)

namespace {

const QByteArray kInstalled = "1\n1\n1\n";
const QByteArray kNewer = "1\n1\n2\n";
const QByteArray kOldUpdate = "the update that was there";
const QString kNew = QStringLiteral("Une nouvelle version est disponible");
const QString kLatest = QStringLiteral("La derniere version est installée");

const QByteArray kNewUpdate = "the update that came second";

// A response served only to alice with her password.
FaultServer::Response guarded(const QByteArray &body)
{
    FaultServer::Response response = FaultServer::ok(body);
    response.user = "alice";
    response.password = "s3cret-pw";
    return response;
}

// The URL with "user:password@" put before its host; unchanged for no user info.
QString withUserInfo(QString url, const QString &userInfo)
{
    return userInfo.isEmpty() ? url : url.replace(QStringLiteral("//"), QStringLiteral("//%1@").arg(userInfo));
}

// Holds a loopback port bound but never listening: connections to it are
// refused, and no other program can take it while the test runs.
struct RefusedPort
{
    QTcpSocket holder;
    quint16 port()
    {
        if (holder.state() != QAbstractSocket::BoundState && !holder.bind(QHostAddress(QHostAddress::LocalHost)))
            qFatal("cannot bind a loopback port: %s", qPrintable(holder.errorString()));
        return holder.localPort();
    }
};

} // namespace

class TestDownloads : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void completed_data();
    void completed();
    void failedKeepsEarlierFile_data();
    void failedKeepsEarlierFile();
    void fullDiskNamesTheCause_data();
    void fullDiskNamesTheCause();
    void credentials_data();
    void credentials();
    void credentialsStayWithTheirHost();
    void secondStartAbandonsFirst_data();
    void secondStartAbandonsFirst();

private:
    FaultServer *server = nullptr;
};

void TestDownloads::init()
{
    server = new FaultServer;
    QVERIFY(server->start());
}

void TestDownloads::cleanup()
{
    delete server;
    server = nullptr;
}

void TestDownloads::completed_data()
{
    QTest::addColumn<QByteArray>("installed"); // null: no data/ver.txt
    QTest::addColumn<QByteArray>("offeredBefore"); // null: no maj.txt yet
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("storedAs");
    QTest::addColumn<QString>("title"); // empty: no box
    QTest::addColumn<QString>("text");
    const QByteArray none;
    QTest::newRow("check: newer") << kInstalled << none << "Chercher" << "/maj.txt" << kNewer << "maj.txt" << "Info" << kNew;
    QTest::newRow("check: same") << kInstalled << kNewer << "Chercher" << "/maj.txt" << kInstalled << "maj.txt" << "Info" << kLatest;
    QTest::newRow("check: major up, minor down") << kInstalled << none << "Chercher" << "/maj.txt" << QByteArray("2\n0\n0\n") << "maj.txt" << "Info" << kNew;
    QTest::newRow("check: redirect followed") << kInstalled << none << "Chercher" << "/moved/maj.txt" << kNewer << "maj.txt" << "Info" << kNew;
    QTest::newRow("check: no installed version") << none << none << "Chercher" << "/maj.txt" << kNewer << "maj.txt" << "Erreur"
                                                 << "Impossible de comparer les versions: data/ver.txt: No such file or directory.";
    QTest::newRow("check: stored under another name") << kInstalled << none << "Chercher" << "/dl/version.txt" << kNewer << "version.txt" << "Erreur"
                                                      << "Impossible de comparer les versions: maj.txt: No such file or directory.";
    QTest::newRow("check: no file name") << kInstalled << none << "Chercher" << "/" << kNewer << "index.html" << "" << "";
    QTest::newRow("install") << kInstalled << kNewer << "Installer" << "/quorvel-update.zip" << QByteArray(300000, 'u') << "quorvel-update.zip" << "" << "";
    QTest::newRow("install: file named 26") << kInstalled << kNewer << "Installer" << "/26" << QByteArray("26") << "26" << "Info" << kNew;
}

void TestDownloads::completed()
{
    QFETCH(QByteArray, installed);
    QFETCH(QByteArray, offeredBefore);
    QFETCH(QString, button);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, storedAs);
    QFETCH(QString, title);
    QFETCH(QString, text);
    WorkDir dir;
    if (!installed.isNull())
        dir.write("data/ver.txt", installed);
    if (!offeredBefore.isNull())
        dir.write("maj.txt", offeredBefore);
    dir.writeSettings(server->url(path), server->url(path));
    const bool moved = path.startsWith(QLatin1String("/moved/"));
    server->route(moved ? path.mid(6).toLatin1() : path.toLatin1(), FaultServer::ok(body));
    if (moved)
        server->route(path.toLatin1(), FaultServer::redirect(server->url(path.mid(6))));
    Window window;
    BoxCatcher boxes;
    QSignalSpy reports(window.findChild<HttpClient *>(), &HttpClient::requestFinished);

    click(&window, button);
    // The window has handled the GET's report, box included, when the spy sees it.
    QTRY_COMPARE(reports.size(), 2); // the host, then the GET
    QCOMPARE(reports.last().at(1).toBool(), false);
    QCOMPARE(dir.read(storedAs), body);
    QProgressBar *bar = progressBarOf(&window);
    QCOMPARE(bar->value(), int(body.size()));
    QCOMPARE(bar->maximum(), int(body.size()));
    QCOMPARE(boxes.boxes.size(), title.isEmpty() ? 0 : 1);
    if (!title.isEmpty()) {
        QCOMPARE(boxes.boxes[0].title, title);
        QCOMPARE(boxes.boxes[0].text, text);
    }
    QCOMPARE(server->requests().last().method, QByteArray("GET"));
}

void TestDownloads::failedKeepsEarlierFile_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<FaultServer::Response>("response"); // served under /maj.txt and /update.zip
    QTest::addColumn<bool>("refused"); // the URL names a port where nothing listens
    QTest::addColumn<QString>("reason"); // part of the error text
    QTest::addColumn<QString>("userInfo"); // put before the host in both URLs
    FaultServer::Response cut = FaultServer::ok("1\n1");
    cut.contentLength = 1000;
    const QString none;
    const QString secret = QStringLiteral("anne:pw-Hidden7");
    for (const QString &button : {QStringLiteral("Chercher"), QStringLiteral("Installer")}) {
        const QByteArray b = button.toLatin1();
        QTest::addRow("%s: 404", b.data()) << button << FaultServer::status(404, "1\n1\n9\n") << false << "404" << none;
        QTest::addRow("%s: 500", b.data()) << button << FaultServer::status(500, "oops") << false << "500" << none;
        QTest::addRow("%s: body cut short", b.data()) << button << cut << false << "closed" << none;
        QTest::addRow("%s: refused port", b.data()) << button << FaultServer::ok("2\n") << true << "refused" << none;
        QTest::addRow("%s: 404 with credentials", b.data()) << button << FaultServer::status(404) << false << "404" << secret;
        QTest::addRow("%s: refused port with credentials", b.data()) << button << FaultServer::ok("2\n") << true << "refused" << secret;
    }
}

void TestDownloads::failedKeepsEarlierFile()
{
    QFETCH(QString, button);
    QFETCH(FaultServer::Response, response);
    QFETCH(bool, refused);
    QFETCH(QString, reason);
    QFETCH(QString, userInfo);
    WorkDir dir;
    dir.write("data/ver.txt", kInstalled);
    dir.write("maj.txt", kNewer);
    dir.write("update.zip", kOldUpdate);
    RefusedPort closed;
    const QString base = withUserInfo(refused ? QStringLiteral("http://127.0.0.1:%1").arg(closed.port()) : server->url(),
                                      userInfo);
    dir.writeSettings(base + "/maj.txt", base + "/update.zip");
    server->route("/maj.txt", response);
    server->route("/update.zip", response);
    const QStringList before = dir.entries();
    Window window;
    BoxCatcher boxes;

    click(&window, button);
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Erreur"));
    const QString text = boxes.boxes[0].text;
    QVERIFY2(text.startsWith(QStringLiteral("Erreur Telechargement: ")) && text.contains(reason, Qt::CaseInsensitive),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("pw-Hidden7")));
    QCOMPARE(dir.read("maj.txt"), kNewer);
    QCOMPARE(dir.read("update.zip"), kOldUpdate);
    QCOMPARE(dir.entries(), before);
}

void TestDownloads::fullDiskNamesTheCause_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit"); // bytes a file may hold
    QTest::newRow("stops short midway") << 1024 * 1024 << 100000;
    QTest::newRow("stops short in the last bytes") << 10000 << 5000;
}

void TestDownloads::fullDiskNamesTheCause()
{
    QFETCH(int, size);
    QFETCH(int, limit);
    WorkDir dir;
    dir.write("data/ver.txt", kInstalled);
    dir.write("maj.txt", kNewer);
    dir.write("update.zip", kOldUpdate);
    dir.writeSettings(server->url("/maj.txt"), server->url("/update.zip"));
    server->route("/update.zip", FaultServer::ok(QByteArray(size, 'u')));
    Window window;
    BoxCatcher boxes;
    {
        FileSizeLimit full(limit);
        click(&window, QStringLiteral("Installer"));
        QTRY_COMPARE(boxes.boxes.size(), 1);
    }

    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Erreur"));
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Erreur Telechargement: Cannot write to update.zip: %1.")
                                      .arg(QString::fromLocal8Bit(std::strerror(EFBIG))));
    QCOMPARE(dir.read("update.zip"), kOldUpdate);
    QCOMPARE(dir.entries(), QStringList({"data", "maj.txt", "update.zip"}));
}

void TestDownloads::credentials_data()
{
    QTest::addColumn<QString>("userInfo");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // part of the box's text
    QTest::newRow("right password") << "alice:s3cret-pw" << "Info" << kNew;
    QTest::newRow("wrong password") << "alice:wr0ng-pw" << "Erreur" << "401";
    QTest::newRow("no credentials") << "" << "Erreur" << "401";
}

void TestDownloads::credentials()
{
    QFETCH(QString, userInfo);
    QFETCH(QString, title);
    QFETCH(QString, text);
    WorkDir dir;
    dir.write("data/ver.txt", kInstalled);
    server->route("/maj.txt", guarded(kNewer));
    dir.writeSettings(withUserInfo(server->url("/maj.txt"), userInfo));
    Window window;
    BoxCatcher boxes;

    click(&window, QStringLiteral("Chercher"));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, title);
    QVERIFY2(boxes.boxes[0].text.contains(text), qPrintable(boxes.boxes[0].text));
    QVERIFY(!boxes.boxes[0].text.contains(QStringLiteral("-pw")));
    QCOMPARE(dir.exists("maj.txt"), title == QLatin1String("Info"));
}

// The check's credentials are not offered to the update's host when it asks.
void TestDownloads::credentialsStayWithTheirHost()
{
    FaultServer other;
    QVERIFY(other.start());
    WorkDir dir;
    dir.write("data/ver.txt", kInstalled);
    server->route("/maj.txt", guarded(kNewer));
    other.route("/update.zip", guarded(kNewUpdate));
    dir.writeSettings(withUserInfo(server->url("/maj.txt"), QStringLiteral("alice:s3cret-pw")), other.url("/update.zip"));
    Window window;
    BoxCatcher boxes;

    click(&window, QStringLiteral("Chercher"));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, kNew);
    click(&window, QStringLiteral("Installer"));
    QTRY_COMPARE(boxes.boxes.size(), 2);
    QVERIFY2(boxes.boxes[1].text.contains(QStringLiteral("401")), qPrintable(boxes.boxes[1].text));
    QVERIFY(!other.requests().isEmpty());
    for (const FaultServer::Request &request : other.requests())
        QCOMPARE(request.header("Authorization"), QByteArray());
    QVERIFY(!dir.exists("update.zip"));
}

void TestDownloads::secondStartAbandonsFirst_data()
{
    QTest::addColumn<FaultServer::Response>("first"); // served for the first /update.zip
    QTest::addColumn<QString>("again");               // the button of the second start

    FaultServer::Response stalled = FaultServer::ok("a new update, never finished");
    stalled.contentLength = 1000;
    stalled.stallAfterBody = true;
    // Both end well after the second start has been made.
    FaultServer::Response delayed = FaultServer::ok("the update that came first");
    delayed.delayMs = 400;
    FaultServer::Response cut = delayed;
    cut.contentLength = 1000;
    for (const QString &again : {QStringLiteral("Chercher"), QStringLiteral("Installer")}) {
        const QByteArray a = again.toLatin1();
        QTest::addRow("stalled, then %s", a.data()) << stalled << again;
        QTest::addRow("delayed full body, then %s", a.data()) << delayed << again;
        QTest::addRow("cut short after the second start, then %s", a.data()) << cut << again;
    }
}

void TestDownloads::secondStartAbandonsFirst()
{
    QFETCH(FaultServer::Response, first);
    QFETCH(QString, again);
    const bool checkAgain = again == QLatin1String("Chercher");
    WorkDir dir;
    dir.write("data/ver.txt", kInstalled);
    dir.write("maj.txt", kNewer);
    dir.write("update.zip", kOldUpdate);
    dir.writeSettings(server->url("/maj.txt"), server->url("/update.zip"));
    server->route("/update.zip", first);
    server->route("/maj.txt", FaultServer::ok(kNewer));
    QSignalSpy served(server, &FaultServer::requestReceived);
    QSignalSpy ended(server, &FaultServer::responseEnded);
    const auto updateEnds = [&ended] {
        return std::count_if(ended.begin(), ended.end(),
                             [](const QList<QVariant> &args) { return args.at(0).toByteArray() == "/update.zip"; });
    };
    Window window;
    BoxCatcher boxes;

    click(&window, QStringLiteral("Installer"));
    QTRY_COMPARE(served.size(), 1); // the first download is under way
    server->route("/update.zip", FaultServer::ok(kNewUpdate));
    click(&window, again);
    QVERIFY2(updateEnds() == 0, "the first response ended before the second start");
    if (checkAgain)
        QTRY_COMPARE(boxes.boxes.size(), 1);
    else
        QTRY_COMPARE(dir.read("update.zip"), kNewUpdate);

    // Let the abandoned response come to its end; it must change nothing.
    if (first.stallAfterBody) {
        QTest::qWait(200);
    } else {
        QTRY_COMPARE(updateEnds(), checkAgain ? 1 : 2);
        QTest::qWait(50); // room for a client that still listened to react
    }
    QCOMPARE(served.size(), 2);
    QCOMPARE(boxes.boxes.size(), checkAgain ? 1 : 0);
    if (checkAgain)
        QCOMPARE(boxes.boxes[0].text, kNew);
    QCOMPARE(dir.read("update.zip"), checkAgain ? kOldUpdate : kNewUpdate);
    QCOMPARE(dir.read("maj.txt"), kNewer);
    QCOMPARE(dir.entries(), QStringList({"data", "maj.txt", "update.zip"}));
}

QTEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
