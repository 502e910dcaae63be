// data/update.ini as an ordinary user reads it: a file that user may not read
// is reported as such, not as a file without the key.
#include "childrow.h"
#include "updatesettings.h"
#include "workdir.h"

#include <QFile>
#include <QtTest>

#include <sys/stat.h>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void ordinaryUser_data();
    void ordinaryUser();
};

void TestSettings::ordinaryUser_data()
{
    QTest::addColumn<int>("mode"); // of data/update.ini
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");
    QTest::newRow("readable") << 0644 << true << "http://h/maj.txt";
    QTest::newRow("unreadable") << 0 << false << "impossible de lire data/update.ini: Permission denied";
}

void TestSettings::ordinaryUser()
{
    // Permission bits do not stop root.
    if (runsAsRoot())
        RUN_ROW_IN_CHILD(ChildUser::Nobody);
    QFETCH(int, mode);
    WorkDir dir;
    dir.writeSettings(QStringLiteral("http://h/maj.txt"));
    QVERIFY(chmod("data/update.ini", mode_t(mode)) == 0);

    QString url;
    QString problem;
    const bool found = readUpdateUrl("site_maj", &url, &problem);
    QTEST(found, "found");
    QTEST(found ? url : problem, "text");
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
