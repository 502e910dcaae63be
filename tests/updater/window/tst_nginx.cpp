// A check and an update against a real nginx: plain, behind basic
// authentication and over HTTPS with a certificate made for the test.
#include "boxcatcher.h"
#include "nginxfixture.h"
#include "window.h"
#include "windowprobe.h"
#include "workdir.h"

#include <QProgressBar>
#include <QRandomGenerator>
#include <QtTest>

namespace {

const QByteArray kInstalled = "1\n1\n1\n";
const QByteArray kNewer = "1\n2\n0\n";
const QString kNew = QStringLiteral("Une nouvelle version est disponible");

} // namespace

class TestNginx : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void checkThenInstall();
    void check_data();
    void check();

private:
    // The server lives as long as the test object, so every row of every slot talks to the same
    // instance, and a certificate trusted by one row stays trusted for the rows after it.
    NginxFixture nginx;
    QByteArray update;
};

// Runs once before any slot: a server that fails to start stops the whole test with the fixture's
// error text, and the three documents are published before any window asks for them.
void TestNginx::initTestCase()
{
    QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
    // 3 * 1024 * 1024 + 17 gives an archive of 3145745 bytes.
    update.resize(3 * 1024 * 1024 + 17);
    // The fixed seed 4 yields the same bytes on every run; fillRange fills update.size() / 4 whole
    // 32-bit words.
    QRandomGenerator(4).fillRange(reinterpret_cast<quint32 *>(update.data()), update.size() / 4);
    nginx.put("/maj.txt", kNewer);
    nginx.put("/private/maj.txt", kNewer);
    nginx.put("/quorvel-update.zip", update);
}

// Installing before any check is refused. After a successful check, installing downloads the
// archive beside maj.txt without showing another box.
void TestNginx::checkThenInstall()
{
    WorkDir dir;
    dir.write("data/ver.txt", kInstalled);
    dir.writeSettings(nginx.url("/maj.txt"), nginx.url("/quorvel-update.zip"));
    Window window;
    BoxCatcher boxes;

    // No maj.txt exists yet, so this first "Installer" can only show the request to check first.
    click(&window, QStringLiteral("Installer"));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Veuillez recherche les mises à jour"));

    click(&window, QStringLiteral("Chercher"));
    // The check runs asynchronously, so QTRY waits for the second box instead of reading it at
    // once.
    QTRY_COMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes[1].title, QStringLiteral("Info"));
    QCOMPARE(boxes.boxes[1].text, kNew);

    click(&window, QStringLiteral("Installer"));
    // Waits up to 30 s for the file to reach its full size, then compares the whole content, so a
    // file still being written is not taken for the finished one.
    QTRY_COMPARE_WITH_TIMEOUT(dir.read("quorvel-update.zip").size(), update.size(), 30000);
    QCOMPARE(dir.read("quorvel-update.zip"), update);
    // Value and maximum both equal the byte count: 3145745 fits in an int, so the bar holds byte
    // figures directly.
    QTRY_COMPARE(progressBarOf(&window)->value(), update.size());
    QCOMPARE(progressBarOf(&window)->maximum(), update.size());
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(dir.entries(), QStringList({"data", "maj.txt", "quorvel-update.zip"}));
}

void TestNginx::check_data()
{
    // Rows run in order: the certificate is trusted from the "trusted" rows on.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("trust");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // part of the box's text
    const QString credentials = NginxFixture::user() + ':' + NginxFixture::password();
    QTest::newRow("404") << nginx.url("/none/maj.txt") << false << "Erreur" << "404";
    QTest::newRow("credentials") << nginx.url("/private/maj.txt", credentials) << false << "Info" << kNew;
    QTest::newRow("wrong password") << nginx.url("/private/maj.txt", NginxFixture::user() + ":nope-Pa55") << false << "Erreur" << "401";
    QTest::newRow("no credentials") << nginx.url("/private/maj.txt") << false << "Erreur" << "401";
    QTest::newRow("redirect loop") << nginx.url("/loop") << false << "Erreur" << "Too many redirects";
    // Until the "trusted certificate" row calls trustCertificate, the test certificate is unknown,
    // so both this row and the redirect into HTTPS fail on it.
    QTest::newRow("untrusted certificate") << nginx.httpsUrl("/maj.txt") << false << "Erreur" << "certificate";
    QTest::newRow("redirect to untrusted https") << nginx.url("/to-https") << false << "Erreur" << "certificate";
    QTest::newRow("trusted certificate") << nginx.httpsUrl("/maj.txt") << true << "Info" << kNew;
    // Even with a trusted certificate, a redirect from HTTPS down to plain HTTP is reported as an
    // error.
    QTest::newRow("trusted: redirect to plain http") << nginx.httpsUrl("/to-http") << true << "Erreur" << "redirect";
}

void TestNginx::check()
{
    QFETCH(QString, url);
    QFETCH(bool, trust);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // Nothing here undoes trustCertificate, which is why the row order in check_data matters.
    if (trust)
        nginx.trustCertificate();
    WorkDir dir;
    dir.write("data/ver.txt", kInstalled);
    dir.write("maj.txt", kInstalled);
    dir.writeSettings(url);
    Window window;
    BoxCatcher boxes;

    click(&window, QStringLiteral("Chercher"));
    // Up to 15 s, since a failure such as a redirect loop needs several round trips before the box
    // appears.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 15000);
    QCOMPARE(boxes.boxes[0].title, title);
    const QString shown = boxes.boxes[0].text;
    QVERIFY2(shown.contains(text, Qt::CaseInsensitive), qPrintable(shown));
    // The "wrong password" row puts "Pa55" in the address; no row's box may echo it.
    QVERIFY2(!shown.contains(QStringLiteral("Pa55")), qPrintable(shown));
    // A failed check leaves no maj.txt, whatever name its address gives (here
    // also "loop", "to-https" and "to-http"), so that "Installer" waits for one
    // that succeeds; nothing is left beside it either way.
    const bool done = title == QLatin1String("Info");
    // Only a row titled "Info" stores the downloaded maj.txt, holding kNewer; every other row must
    // have removed the one written above.
    QCOMPARE(dir.read("maj.txt"), done ? kNewer : QByteArray());
    QCOMPARE(dir.entries(), done ? QStringList({"data", "maj.txt"}) : QStringList({"data"}));
}

QTEST_MAIN(TestNginx)
#include "tst_nginx.moc"
