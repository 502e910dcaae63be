// Version files and the comparison, without a window.
#include "downloadtarget.h"
#include "versions.h"
#include "workdir.h"

#include <QtTest>
#include <climits>

Q_DECLARE_METATYPE(Version)
Q_DECLARE_METATYPE(Verdict)

class TestVersions : public QObject
{
    Q_OBJECT

private slots:
    void notation_data();
    void notation();
    void comparison_data();
    void comparison();
    void files_data();
    void files();
    void target_data();
    void target();
};

void TestVersions::notation_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("component");
    QTest::newRow("decimal") << QByteArray("12\n") << 12;
    QTest::newRow("octal") << QByteArray("010") << 8;
    QTest::newRow("hex") << QByteArray("0x1F") << 31;
    QTest::newRow("hex capital X") << QByteArray("0X1f") << 31;
    QTest::newRow("octal ends at 8") << QByteArray("08") << 0;
    QTest::newRow("negative") << QByteArray("-1") << -1;
    QTest::newRow("plus sign") << QByteArray("+5") << 5;
    QTest::newRow("blanks and tab") << QByteArray(" \t 7") << 7;
    QTest::newRow("word after") << QByteArray("2 beta") << 2;
    QTest::newRow("dotted") << QByteArray("1.2.3") << 1;
    QTest::newRow("CR LF") << QByteArray("3\r\n") << 3;
    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("only CR") << QByteArray("\r\n") << 0;
    QTest::newRow("text") << QByteArray("abc") << 0;
    QTest::newRow("largest") << QByteArray("2147483647") << INT_MAX;
    QTest::newRow("too large") << QByteArray("99999999999") << INT_MAX;
    QTest::newRow("too large hex") << QByteArray("0x80000000") << INT_MAX;
    QTest::newRow("too small") << QByteArray("-99999999999") << INT_MIN;
}

void TestVersions::notation()
{
    QFETCH(QByteArray, line);
    QFETCH(int, component);
    QCOMPARE(parseComponent(line), component);
}

void TestVersions::comparison_data()
{
    QTest::addColumn<Version>("installed");
    QTest::addColumn<Version>("offered");
    QTest::addColumn<bool>("newer");
    QTest::newRow("last higher") << Version{1, 2, 3} << Version{1, 2, 4} << true;
    QTest::newRow("same") << Version{1, 2, 3} << Version{1, 2, 3} << false;
    QTest::newRow("major up, minor down") << Version{1, 2, 3} << Version{2, 0, 0} << true;
    QTest::newRow("two: major up, minor down") << Version{1, 9} << Version{2, 0} << true;
    QTest::newRow("two: major up") << Version{1, 9} << Version{2, 9} << true;
    QTest::newRow("minor up, patch down") << Version{1, 2, 3} << Version{1, 3, 0} << true;
    QTest::newRow("shorter, minor up") << Version{1, 2, 3} << Version{1, 3} << true;
    QTest::newRow("shorter, equal") << Version{1, 2, 3} << Version{1, 2} << false;
    QTest::newRow("only major up") << Version{1, 2, 3} << Version{2} << true;
    QTest::newRow("major down") << Version{1, 2, 3} << Version{0, 9, 9} << false;
    QTest::newRow("signed: down to -1") << Version{0} << Version{-1} << false;
    QTest::newRow("signed: up from -1") << Version{-1} << Version{0} << true;
    QTest::newRow("installed missing positions count 0") << Version{1, 2} << Version{1, 2, 1} << true;
    QTest::newRow("installed missing, offered 0") << Version{1, 2} << Version{1, 2, 0} << false;
    QTest::newRow("nothing installed") << Version{} << Version{0, 0, 1} << true;
    QTest::newRow("nothing offered") << Version{1} << Version{} << false;
}

void TestVersions::comparison()
{
    QFETCH(Version, installed);
    QFETCH(Version, offered);
    QFETCH(bool, newer);
    QCOMPARE(isNewer(installed, offered), newer);
}

void TestVersions::files_data()
{
    // A null content stands for a missing file.
    QTest::addColumn<QByteArray>("installed");
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("unreadable");
    const QString none;
    QTest::newRow("with or without last break") << QByteArray("1\n2\n3") << QByteArray("1\n2\n3\n") << Verdict::NotNewer << none;
    QTest::newRow("CR LF") << QByteArray("1\r\n2\r\n3\r\n") << QByteArray("1\r\n2\r\n4\r\n") << Verdict::Newer << none;
    QTest::newRow("empty line counts 0") << QByteArray("0\n5\n") << QByteArray("\n6\n") << Verdict::Newer << none;
    QTest::newRow("fourth line passed over") << QByteArray("1\n2\n3\n") << QByteArray("1\n2\n3\n9\n") << Verdict::NotNewer << none;
    QTest::newRow("mixed notation") << QByteArray("010\n0x1F\n") << QByteArray("8\n32\n") << Verdict::Newer << none;
    QTest::newRow("offered empty") << QByteArray("1\n") << QByteArray("") << Verdict::NotNewer << none;
    QTest::newRow("installed empty") << QByteArray("") << QByteArray("0\n0\n1\n") << Verdict::Newer << none;
    QTest::newRow("installed missing") << QByteArray() << QByteArray("9\n") << Verdict::Unreadable << "data/ver.txt";
    QTest::newRow("offered missing") << QByteArray("1\n") << QByteArray() << Verdict::Unreadable << "maj.txt";
}

void TestVersions::files()
{
    QFETCH(QByteArray, installed);
    QFETCH(QByteArray, offered);
    QFETCH(Verdict, verdict);
    QFETCH(QString, unreadable);
    WorkDir dir;
    if (!installed.isNull())
        dir.write("data/ver.txt", installed);
    if (!offered.isNull())
        dir.write("maj.txt", offered);

    const VersionCheck check = compareVersionFiles("data/ver.txt", "maj.txt");
    QCOMPARE(check.verdict, verdict);
    QCOMPARE(check.problem.startsWith(unreadable + ": "), !unreadable.isEmpty());
}

void TestVersions::target_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("localName");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("https");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "http://example.org/dl/maj.txt" << "maj.txt" << "maj.txt" << "example.org" << false << 0 << "" << "" << "/dl/maj.txt";
    QTest::newRow("HTTPS and port") << "HTTPS://example.org:8443/maj.txt" << "maj.txt" << "maj.txt" << "example.org" << true << 8443 << "" << "" << "/maj.txt";
    QTest::newRow("mixed-case https") << "hTtpS://h/x" << "x" << "x" << "h" << true << 0 << "" << "" << "/x";
    QTest::newRow("HTTP in capitals") << "HTTP://h/x" << "x" << "x" << "h" << false << 0 << "" << "" << "/x";
    QTest::newRow("no scheme is plain") << "//h/x" << "x" << "x" << "h" << false << 0 << "" << "" << "/x";
    QTest::newRow("no path") << "http://h" << "index.html" << "" << "h" << false << 0 << "" << "" << "/";
    QTest::newRow("path ends in slash") << "http://h/dir/" << "index.html" << "" << "h" << false << 0 << "" << "" << "/dir/";
    QTest::newRow("user, password, query, fragment") << "http://u:p@h/f?x=1#top" << "f" << "f" << "h" << false << 0 << "u" << "p" << "/f";
    QTest::newRow("user without password") << "http://u@h/f" << "f" << "f" << "h" << false << 0 << "u" << "" << "/f";
    QTest::newRow("encoding") << QString::fromLatin1("http://h/caf\xe9!$&'()*+,:@~%20.txt") << QString::fromLatin1("caf\xe9!$&'()*+,:@~ .txt")
                              << QString::fromLatin1("caf\xe9!$&'()*+,:@~ .txt") << "h" << false << 0 << "" << "" << "/caf%C3%A9!$&'()*+,:@~%20.txt";
    QTest::newRow("empty") << "" << "index.html" << "" << "" << false << 0 << "" << "" << "/";
}

void TestVersions::target()
{
    QFETCH(QString, url);
    const DownloadTarget target = downloadTargetFor(url);
    QCOMPARE(target.problem, QString());
    QTEST(target.localName, "localName");
    QTEST(target.fileName, "fileName");
    QTEST(target.host, "host");
    QTEST(target.mode == HttpClient::ConnectionModeHttps, "https");
    QTEST(int(target.port), "port");
    QTEST(target.user, "user");
    QTEST(target.password, "password");
    QTEST(target.path, "path");
}

QTEST_GUILESS_MAIN(TestVersions)
#include "tst_versions.moc"
