// data/update.ini as an ordinary user reads it: a file that user may not read
// is reported as such, not as a file without the key.
#include "updatesettings.h"
#include "workdir.h"

#include <QFile>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome
{
    QString skipped; // why the child could not run as an ordinary user
    bool found = false;
    QString text;    // the URL, or the problem
};

// Runs readUpdateUrl in a child process; as root the child first becomes
// `nobody`, since permission bits do not stop root.
Outcome readAsOrdinaryUser(const char *key)
{
    const passwd *nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
    if (geteuid() == 0 && !nobody)
        return {QStringLiteral("no user nobody to drop to"), false, QString()};
    const uid_t uid = nobody ? nobody->pw_uid : 0;
    const gid_t gid = nobody ? nobody->pw_gid : 0;
    int fds[2];
    if (pipe(fds) != 0)
        qFatal("pipe: %s", strerror(errno));
    const pid_t child = fork();
    if (child < 0)
        qFatal("fork: %s", strerror(errno));
    if (child == 0) {
        close(fds[0]);
        QByteArray report;
        if (nobody && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
            report = QByteArray("Scannot become nobody: ") + QByteArray(strerror(errno));
        } else {
            QString url, problem;
            const bool found = readUpdateUrl(key, &url, &problem);
            report = (found ? "F" + url : "P" + problem).toUtf8();
        }
        const ssize_t written = write(fds[1], report.constData(), size_t(report.size()));
        _exit(written == report.size() ? 0 : 1); // no atexit handlers of the parent's copy
    }
    close(fds[1]);
    QByteArray report;
    char buffer[512];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, int(got));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.isEmpty())
        qFatal("the child reading the settings failed");
    const QString text = QString::fromUtf8(report.mid(1));
    if (report.startsWith('S'))
        return {text, false, QString()};
    return {QString(), report.startsWith('F'), text};
}

} // namespace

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
    QFETCH(int, mode);
    WorkDir dir;
    dir.writeSettings(QStringLiteral("http://h/maj.txt"));
    // The child, perhaps another user, must reach data/update.ini.
    for (const char *folder : {".", "data"})
        QVERIFY(chmod(folder, 0755) == 0);
    QVERIFY(chmod("data/update.ini", mode_t(mode)) == 0);

    const Outcome outcome = readAsOrdinaryUser("site_maj");
    if (!outcome.skipped.isEmpty())
        QSKIP(qPrintable(outcome.skipped));
    QTEST(outcome.found, "found");
    QTEST(outcome.text, "text");
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
