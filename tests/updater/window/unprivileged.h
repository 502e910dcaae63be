#ifndef UNPRIVILEGED_H
#define UNPRIVILEGED_H

#include <QString>

// Root may write any file, so a read-only file stops it nowhere. A test row
// about permissions runs itself again in a child process as the user nobody.
struct ChildRun
{
    bool started = false; // false: no unprivileged user or no way to start it
    bool passed = false;
    QString problem;
};

bool runsAsRoot();
// Runs the current test function's current row in a new process of this test
// program as nobody, and waits for it. Its test log goes to this one's output.
ChildRun runCurrentRowAsNobody();

#endif
