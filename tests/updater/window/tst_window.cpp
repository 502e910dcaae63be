// The updater window without a server: its make-up, the progress bar and the
// starts that stop before any request.
#include "boxcatcher.h"
#include "window.h"
#include "windowprobe.h"
#include "workdir.h"

#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void makeUp();
    void progress_data();
    void progress();
    void refusedWithoutNewerVersion_data();
    void refusedWithoutNewerVersion();
    void missingSettings_data();
    void missingSettings();
    void fileCannotBeCreated();
};

// The style is set before the window is made, so the window's own choice of style can be seen over
// it.
void TestWindow::makeUp()
{
    // As if started with -style fusion: the window sets plastique all the same,
    // and without the plugin the style given stays.
    QApplication::setStyle(QStringLiteral("fusion"));
    Window window;
    // The expected style depends on whether the plastique plugin is installed on this machine.
    const bool plugin = QStyleFactory::keys().contains(QStringLiteral("plastique"), Qt::CaseInsensitive);
    QCOMPARE(QApplication::style()->objectName(), plugin ? QStringLiteral("plastique") : QStringLiteral("fusion"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Tarnwick 0.0.1"));
    QCOMPARE(window.size(), QSize(300, 200));
    window.show();
    // Waiting until the window is shown makes the layout set the geometries compared below.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QList<QGroupBox *> groups = window.findChildren<QGroupBox *>();
    QCOMPARE(groups.size(), 2);
    // Groups are told apart by title, so the order findChildren returns is not relied on.
    QGroupBox *check = groups[0]->title() == QStringLiteral("Chercher les mises à jour") ? groups[0] : groups[1];
    QGroupBox *install = groups[0] == check ? groups[1] : groups[0];
    QCOMPARE(check->title(), QStringLiteral("Chercher les mises à jour"));
    QCOMPARE(install->title(), QStringLiteral("Installer les mises à jour"));
    QVERIFY(check->geometry().bottom() < install->geometry().top());
    QVERIFY(!check->isCheckable() && !install->isCheckable());

    QPushButton *installButton = buttonLabelled(&window, QStringLiteral("Installer"));
    QProgressBar *bar = progressBarOf(&window);
    QCOMPARE(buttonLabelled(&window, QStringLiteral("Chercher"))->parentWidget(), check);
    QCOMPARE(installButton->parentWidget(), install);
    QCOMPARE(bar->parentWidget(), install);
    QVERIFY(installButton->geometry().bottom() < bar->geometry().top());
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    // -1 is minimum() - 1, the value a QProgressBar has before any progress or after reset.
    QCOMPARE(bar->value(), -1);
    for (QPushButton *button : window.findChildren<QPushButton *>())
        QVERIFY(button->isEnabled());
}

// maximum is -1 when a row does not check it. Totals of 5 GiB exceed an int, so for them only the
// fraction is compared.
void TestWindow::progress_data()
{
    QTest::addColumn<qint64>("bytesRead");
    QTest::addColumn<qint64>("totalBytes");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<double>("fraction"); // value / maximum; -1 when the bar is busy
    const qint64 gib = qint64(1) << 30;
    QTest::newRow("small") << qint64(50) << qint64(200) << 200 << 0.25;
    QTest::newRow("largest int") << qint64(INT_MAX) << qint64(INT_MAX) << INT_MAX << 1.0;
    QTest::newRow("half of 5 GiB") << 5 * gib / 2 << 5 * gib << -1 << 0.5;
    QTest::newRow("all of 5 GiB") << 5 * gib << 5 * gib << -1 << 1.0;
    // A total of 0 means an unknown size: the bar must show busy, with a maximum of 0.
    QTest::newRow("unknown total") << qint64(1234) << qint64(0) << 0 << -1.0;
}

void TestWindow::progress()
{
    QFETCH(qint64, bytesRead);
    QFETCH(qint64, totalBytes);
    QFETCH(int, maximum);
    QFETCH(double, fraction);
    Window window;
    QProgressBar *bar = progressBarOf(&window);
    // A first report with other figures checks that the second one replaces them instead of adding
    // to them.
    reportProgress(&window, 10, 20); // an earlier download's figures are replaced
    reportProgress(&window, bytesRead, totalBytes);

    QCOMPARE(bar->minimum(), 0);
    if (maximum >= 0)
        QCOMPARE(bar->maximum(), maximum);
    if (fraction < 0) {
        QCOMPARE(bar->maximum(), 0); // busy bar
    } else {
        QVERIFY(bar->maximum() > 0);
        // An exact comparison of doubles: 50 / 200 is exactly 0.25, and each other row gives 0.5
        // or 1.0.
        QCOMPARE(double(bar->value()) / bar->maximum(), fraction);
    }
}

void TestWindow::refusedWithoutNewerVersion_data()
{
    QTest::addColumn<QByteArray>("installed");
    QTest::addColumn<QByteArray>("offered");
    QTest::newRow("no check yet") << QByteArray("1\n1\n1\n") << QByteArray();
    QTest::newRow("same version") << QByteArray("1\n1\n1\n") << QByteArray("1\n1\n1\n");
    QTest::newRow("older offered") << QByteArray("1\n1\n1\n") << QByteArray("1\n0\n9\n");
    QTest::newRow("no installed version") << QByteArray() << QByteArray("9\n");
}

void TestWindow::refusedWithoutNewerVersion()
{
    QFETCH(QByteArray, installed);
    QFETCH(QByteArray, offered);
    WorkDir dir;
    // No check address, and an archive address that must never be fetched: the unchanged entries
    // at the end show nothing was written.
    dir.writeSettings(QString(), QStringLiteral("http://127.0.0.1:1/update.zip"));
    if (!installed.isNull())
        dir.write("data/ver.txt", installed);
    if (!offered.isNull())
        dir.write("maj.txt", offered);
    const QStringList before = dir.entries();
    Window window;
    BoxCatcher boxes;

    // For each row, returnCheckMaj must already report that no newer version is known before
    // "Installer" is clicked.
    QVERIFY(!returnCheckMaj(&window));
    click(&window, QStringLiteral("Installer"));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Erreur"));
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Veuillez recherche les mises à jour"));
    // The box has the title "Erreur" but the Information icon.
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Information);
    QCOMPARE(dir.entries(), before);
}

void TestWindow::missingSettings_data()
{
    QTest::addColumn<QByteArray>("settings"); // null: no settings file
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("missing");
    QTest::newRow("no file, check") << QByteArray() << "Chercher" << "data/update.ini introuvable";
    QTest::newRow("no file, install") << QByteArray() << "Installer" << "data/update.ini introuvable";
    QTest::newRow("no site_maj") << QByteArray("[GENERAL]\nsite_up=http://h/u\n") << "Chercher"
                                 << "cle site_maj absente de la section GENERAL de data/update.ini";
    QTest::newRow("no site_up") << QByteArray("[GENERAL]\nsite_maj=http://h/maj.txt\n") << "Installer"
                                << "cle site_up absente de la section GENERAL de data/update.ini";
    QTest::newRow("key in another section") << QByteArray("[OTHER]\nsite_maj=http://h/maj.txt\n") << "Chercher"
                                            << "cle site_maj absente de la section GENERAL de data/update.ini";
}

void TestWindow::missingSettings()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, button);
    QFETCH(QString, missing);
    WorkDir dir;
    dir.write("data/ver.txt", "1\n");
    dir.write("maj.txt", "2\n"); // a newer version is known, so "Installer" goes on to the settings
    if (!settings.isNull())
        dir.write("data/update.ini", settings);
    const QStringList before = dir.entries();
    Window window;
    BoxCatcher boxes;

    click(&window, button);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Erreur"));
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Erreur Telechargement: %1.").arg(missing));
    QCOMPARE(dir.entries(), before);
    // maj.txt is left as it was, so a failed start does not lose the version already known.
    QCOMPARE(dir.read("maj.txt"), QByteArray("2\n"));
}

void TestWindow::fileCannotBeCreated()
{
    // Root is not stopped by permissions; a directory under the download's name is.
    WorkDir dir;
    dir.writeSettings(QStringLiteral("http://127.0.0.1:1/maj.txt"));
    // Root can create files despite permissions, but no user can create a file where a directory
    // of that name already exists.
    QVERIFY(QDir().mkdir(QStringLiteral("maj.txt")));
    Window window;
    BoxCatcher boxes;

    click(&window, QStringLiteral("Chercher"));
    QCOMPARE(boxes.boxes.size(), 1);
    // The failure to save is reported in a box titled "HTTP", with the system's reason between the
    // prefix and the final full stop.
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("HTTP"));
    QVERIFY2(boxes.boxes[0].text.startsWith(QStringLiteral("Unable to save the file maj.txt: ")), qPrintable(boxes.boxes[0].text));
    QVERIFY(boxes.boxes[0].text.endsWith(QLatin1Char('.')));
    // The directory is left in place, and no other entry appears beside it.
    QVERIFY(QFileInfo(QStringLiteral("maj.txt")).isDir());
    QCOMPARE(dir.entries(), QStringList({"data", "maj.txt"}));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
