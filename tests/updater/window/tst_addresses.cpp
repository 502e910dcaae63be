// Which addresses of data/update.ini are fetched: http and https in any case,
// or no scheme; any other scheme and any address QUrl finds invalid are
// refused before anything is sent or any file is touched.
#include "boxcatcher.h"
#include "faultserver.h"
#include "window.h"
#include "windowprobe.h"
#include "workdir.h"

#include <QtTest>

namespace {

const QByteArray kInstalled = "1\n1\n1\n";
const QByteArray kNewer = "1\n1\n2\n";

} // namespace

class TestAddresses : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data();
    void addresses();
};

void TestAddresses::addresses_data()
{
    QTest::addColumn<QString>("url");    // %1: the test server's port
    QTest::addColumn<QString>("reason"); // empty: fetched
    const QString scheme = QStringLiteral("schéma %1 non pris en charge (http ou https seulement)");
    const QString invalid = QStringLiteral("adresse invalide: %1");
    const QString badPort = invalid.arg("Invalid port or port number out of range");
    QTest::newRow("http") << "http://127.0.0.1:%1/maj.txt" << QString();
    QTest::newRow("HTTP in capitals") << "HTTP://127.0.0.1:%1/maj.txt" << QString();
    QTest::newRow("no scheme") << "//127.0.0.1:%1/maj.txt" << QString();
    QTest::newRow("ftp") << "ftp://127.0.0.1:%1/maj.txt" << scheme.arg("ftp");
    QTest::newRow("FTP in capitals") << "FTP://127.0.0.1:%1/maj.txt" << scheme.arg("ftp");
    QTest::newRow("typo") << "htps://127.0.0.1:%1/maj.txt" << scheme.arg("htps");
    QTest::newRow("file") << "file:///etc/maj.txt" << scheme.arg("file");
    QTest::newRow("host and port, no scheme") << "127.0.0.1:%1/maj.txt"
                                              << invalid.arg("Relative URL's path component contains ':' before any '/'");
    QTest::newRow("port out of range") << "http://127.0.0.1:99999/maj.txt" << badPort;
    QTest::newRow("port out of range, credentials") << "http://anne:pw-Hidden7@127.0.0.1:65536/maj.txt" << badPort;
    QTest::newRow("port not a number") << "http://127.0.0.1:8o/maj.txt" << badPort;
    QTest::newRow("percent in the host") << "http://h%zz/maj.txt" << invalid.arg("Invalid hostname (character '%' not permitted)");
}

void TestAddresses::addresses()
{
    QFETCH(QString, url);
    QFETCH(QString, reason);
    FaultServer server;
    QVERIFY(server.start());
    server.route("/maj.txt", FaultServer::ok(kNewer));
    WorkDir dir;
    dir.write("data/ver.txt", kInstalled);
    dir.write("maj.txt", kInstalled);
    dir.writeSettings(url.contains("%1") ? url.arg(server.port()) : url);
    const QStringList before = dir.entries();
    Window window;
    BoxCatcher boxes;

    click(&window, QStringLiteral("Chercher"));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    if (reason.isEmpty()) {
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Info"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Une nouvelle version est disponible"));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests()[0].path, QByteArray("/maj.txt"));
        QCOMPARE(dir.read("maj.txt"), kNewer);
    } else {
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Erreur"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Erreur Telechargement: %1.").arg(reason));
        QTest::qWait(50); // room for a request that should not be made
        QCOMPARE(server.requests().size(), 0);
        QCOMPARE(dir.read("maj.txt"), kInstalled);
    }
    QCOMPARE(dir.entries(), before);
}

QTEST_MAIN(TestAddresses)
#include "tst_addresses.moc"
