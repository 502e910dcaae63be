#ifndef CHILDROW_H
#define CHILDROW_H

#include <QList>
#include <QString>
#include <QTest>

// Some test rows need a process of their own: root may write any file, so a
// row about permissions runs as the user nobody; a row about peak memory needs
// a peak that no earlier row has raised. Such a row runs itself again in a
// child: this test program, started anew on that one row.
struct ChildRun
{
    bool started = false; // false: the row could not be run there; problem says why
    bool passed = false;
    QString problem;
};

enum class ChildUser { Same, Nobody };

bool runsAsRoot();
// Whether this process is such a child.
bool inChildRow();
// Runs the current test function's current row in a child as `user`, and
// waits for it. Its test log goes to this one's output. `environment`:
// "NAME=value" entries that the child gets in place of this process's.
ChildRun runCurrentRowInChild(ChildUser user, const QList<QByteArray> &environment = {});
// In a test function: runs the current row in a child as `user` and ends
// with the child's outcome; skips when the row could not be run there.
#define RUN_ROW_IN_CHILD(...)                                   \
    do {                                                        \
        const ChildRun childRun = runCurrentRowInChild(__VA_ARGS__); \
        if (!childRun.started)                                  \
            QSKIP(qPrintable(childRun.problem));                \
        QVERIFY2(childRun.passed, qPrintable(childRun.problem)); \
        return;                                                 \
    } while (false)

// In a child: the row cannot set itself up there (a temporary folder its user
// may not make, say). The parent then skips the row with this reason. Out of
// a child, a fatal error.
[[noreturn]] void cannotSetUpRow(const QString &reason);

#endif
