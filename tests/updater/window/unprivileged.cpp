/*
 * Runs the current QTest row again in a child process of this same program, dropped to the user
 * nobody, and reports whether it started and passed. runsAsRoot lets a test decide whether to do
 * this. runCurrentRowAsNobody builds the child's arguments before fork. It then drops groups,
 * group and user in that order, execs, and waits. Exit status 127 marks a child that could not be
 * started as nobody.
 */
#include "unprivileged.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

bool runsAsRoot()
{
    return ::geteuid() == 0;
}

ChildRun runCurrentRowAsNobody()
{
    ChildRun run;
    const passwd *nobody = ::getpwnam("nobody");
    // A nobody with uid 0 would keep root's powers, so the row is not run.
    if (!nobody || nobody->pw_uid == 0) {
        run.problem = QStringLiteral("no user nobody to run the test as");
        return run;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // Everything the child needs is made before fork: between fork and exec
    // only system calls are safe.
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    // QTest takes "function:tag" as the single row to run.
    const QByteArray row = QByteArray(QTest::currentTestFunction()) + ':' + QTest::currentDataTag();
    char *const argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(row.constData()), nullptr};
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.problem = QStringLiteral("fork: %1").arg(qt_error_string(errno));
        return run;
    }
    if (pid == 0) {
        // Groups and gid are changed first, because they can no longer be changed once setuid has
        // given up root. Any failure skips exec and exits with 127.
        if (::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0)
            ::execv(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    // Waits again only when a signal interrupted the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        run.problem = QStringLiteral("cannot start %1 as nobody").arg(QString::fromLocal8Bit(program));
        return run;
    }
    run.started = true;
    run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.passed)
        run.problem = QStringLiteral("the row failed as nobody (status %1); its log is above").arg(status);
    return run;
}
