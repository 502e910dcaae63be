#include "childrow.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Set in a child's environment: the descriptor on which it tells why it cannot set up.
const char kReportVariable[] = "QUORVEL_CHILD_ROW_REPORT";
// A child's exit status: the row could not set up. A run of one row fails at most once.
const int kCannotSetUp = 125;
// A child's exit status: the child could not become its user or start the program.
const int kCannotStart = 127;

} // namespace

bool runsAsRoot()
{
    return ::geteuid() == 0;
}

bool inChildRow()
{
    return qEnvironmentVariableIsSet(kReportVariable);
}

void cannotSetUpRow(const QString &reason)
{
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue(kReportVariable, &ok);
    if (!ok)
        qFatal("%s", qPrintable(reason));
    const QByteArray text = reason.toLocal8Bit();
    const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
    Q_UNUSED(written); // the exit status alone still makes the parent skip
    ::_exit(kCannotSetUp);
}

ChildRun runCurrentRowInChild(ChildUser user, const QList<QByteArray> &environment)
{
    ChildRun run;
    uid_t uid = 0;
    gid_t gid = 0;
    if (user == ChildUser::Nobody) {
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody || nobody->pw_uid == 0) {
            run.problem = QStringLiteral("no user nobody to run the test as");
            return run;
        }
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
    }
    // Non-blocking: the parent reads what is there once the child has ended,
    // even if something the child started still holds the pipe.
    int report[2];
    if (::pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) {
        run.problem = QStringLiteral("pipe: %1").arg(qt_error_string(errno));
        return run;
    }
    // Everything the child needs is made before fork: between fork and exec
    // only system calls are safe.
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray row = QByteArray(QTest::currentTestFunction()) + ':' + QTest::currentDataTag();
    char *const argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(row.constData()), nullptr};
    QList<QByteArray> variables = environment;
    variables.append(QByteArray(kReportVariable) + '=' + QByteArray::number(report[1]));
    const auto nameOf = [](const QByteArray &variable) { return variable.left(variable.indexOf('=') + 1); };
    for (char **variable = environ; *variable; ++variable) {
        const QByteArray name = nameOf(*variable);
        if (std::none_of(variables.cbegin(), variables.cend(), [&](const QByteArray &set) { return nameOf(set) == name; }))
            variables.append(*variable);
    }
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.problem = QStringLiteral("fork: %1").arg(qt_error_string(errno));
        ::close(report[0]);
        ::close(report[1]);
        return run;
    }
    if (pid == 0) {
        const bool becameUser = user == ChildUser::Same
            || (::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0);
        if (becameUser && ::fcntl(report[1], F_SETFD, 0) == 0)
            ::execve(argv[0], argv, envp.data());
        ::_exit(kCannotStart);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    QByteArray reason;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(report[0], buffer, sizeof buffer)) > 0)
        reason.append(buffer, int(got));
    ::close(report[0]);
    const QString as = user == ChildUser::Nobody ? QStringLiteral(" as nobody") : QString();
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (exitCode == kCannotStart) {
        run.problem = QStringLiteral("cannot start %1%2").arg(QString::fromLocal8Bit(program), as);
        return run;
    }
    if (exitCode == kCannotSetUp) {
        run.problem = QStringLiteral("the row cannot set up%1: %2").arg(as, QString::fromLocal8Bit(reason));
        return run;
    }
    run.started = true;
    run.passed = exitCode == 0;
    if (!run.passed) {
        const QString how = WIFEXITED(status) ? QStringLiteral("exit code %1").arg(exitCode)
                                              : QStringLiteral("signal %1").arg(WTERMSIG(status));
        run.problem = QStringLiteral("the row failed%1 (%2); its log is above").arg(as, how);
    }
    return run;
}
