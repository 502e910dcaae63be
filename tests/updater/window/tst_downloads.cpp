// Checks and updates end to end against the in-process test server: verdicts,
// failed transfers that keep the earlier file, credentials, a second start.
#include "boxcatcher.h"
#include "faultserver.h"
#include "window.h"
#include "windowprobe.h"
#include "workdir.h"

#include <QProgressBar>
#include <QtTest>

Q_DECLARE_METATYPE(FaultServer::Response)

namespace {

const QByteArray kInstalled = "1\n1\n1\n";
const QByteArray kNewer = "1\n1\n2\n";
const QByteArray kOldUpdate = "the update that was there";
const QString kNew = QStringLiteral("Une nouvelle version est disponible");
const QString kLatest = QStringLiteral("La derniere version est installée");

// A port on which nothing listens.
quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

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
    void credentials_data();
    void credentials();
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

    click(&window, button);
    QTRY_COMPARE(dir.read(storedAs), body);
    QProgressBar *bar = progressBarOf(&window);
    QTRY_COMPARE(bar->value(), int(body.size()));
    QCOMPARE(bar->maximum(), int(body.size()));
    if (title.isEmpty()) {
        QTest::qWait(100);
        QCOMPARE(boxes.boxes.size(), 0);
    } else {
        QTRY_COMPARE(boxes.boxes.size(), 1);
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
    FaultServer::Response cut = FaultServer::ok("1\n1");
    cut.contentLength = 1000;
    for (const QString &button : {QStringLiteral("Chercher"), QStringLiteral("Installer")}) {
        const QByteArray b = button.toLatin1();
        QTest::addRow("%s: 404", b.data()) << button << FaultServer::status(404, "1\n1\n9\n") << false << "404";
        QTest::addRow("%s: 500", b.data()) << button << FaultServer::status(500, "oops") << false << "500";
        QTest::addRow("%s: body cut short", b.data()) << button << cut << false << "";
        QTest::addRow("%s: refused port", b.data()) << button << FaultServer::ok("2\n") << true << "refused";
    }
}

void TestDownloads::failedKeepsEarlierFile()
{
    QFETCH(QString, button);
    QFETCH(FaultServer::Response, response);
    QFETCH(bool, refused);
    QFETCH(QString, reason);
    WorkDir dir;
    dir.write("data/ver.txt", kInstalled);
    dir.write("maj.txt", kNewer);
    dir.write("update.zip", kOldUpdate);
    const QString base = refused ? QStringLiteral("http://127.0.0.1:%1").arg(refusedPort()) : server->url();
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
    QCOMPARE(dir.read("maj.txt"), kNewer);
    QCOMPARE(dir.read("update.zip"), kOldUpdate);
    QCOMPARE(dir.entries(), before);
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
    FaultServer::Response guarded = FaultServer::ok(kNewer);
    guarded.user = "alice";
    guarded.password = "s3cret-pw";
    server->route("/maj.txt", guarded);
    QString url = server->url("/maj.txt");
    if (!userInfo.isEmpty())
        url.replace(QStringLiteral("//"), QStringLiteral("//%1@").arg(userInfo));
    dir.writeSettings(url);
    Window window;
    BoxCatcher boxes;

    click(&window, QStringLiteral("Chercher"));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, title);
    QVERIFY2(boxes.boxes[0].text.contains(text), qPrintable(boxes.boxes[0].text));
    QVERIFY(!boxes.boxes[0].text.contains(QStringLiteral("-pw")));
    QCOMPARE(dir.exists("maj.txt"), title == QLatin1String("Info"));
}

void TestDownloads::secondStartAbandonsFirst()
{
    WorkDir dir;
    dir.write("data/ver.txt", kInstalled);
    dir.write("maj.txt", kNewer);
    dir.write("update.zip", kOldUpdate);
    dir.writeSettings(server->url("/maj.txt"), server->url("/update.zip"));
    FaultServer::Response slow = FaultServer::ok("a new update, never finished");
    slow.contentLength = 1000;
    slow.stallAfterBody = true;
    server->route("/update.zip", slow);
    server->route("/maj.txt", FaultServer::ok(kNewer));
    QSignalSpy served(server, &FaultServer::requestReceived);
    Window window;
    BoxCatcher boxes;

    click(&window, QStringLiteral("Installer"));
    QTRY_COMPARE(served.size(), 1); // the first download is under way
    click(&window, QStringLiteral("Chercher"));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, kNew);
    // The abandoned download's end would have come by now; it changes nothing.
    QTest::qWait(200);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(dir.read("update.zip"), kOldUpdate);
    QCOMPARE(dir.entries(), QStringList({"data", "maj.txt", "update.zip"}));
    QCOMPARE(served.size(), 2);
}

QTEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
