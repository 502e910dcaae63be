#include "linkplanter.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <sys/stat.h>

namespace {

struct Plan
{
    QByteArray name;
    QByteArray staged;
    bool armed = false;
    bool planted = false;
};

Plan plan;

} // namespace

LinkPlanter::LinkPlanter(const QByteArray &name, const QByteArray &staged)
{
    plan = Plan{name, staged, true, false};
}

LinkPlanter::~LinkPlanter()
{
    plan = Plan();
}

bool LinkPlanter::planted() const
{
    return plan.planted;
}

extern "C" int lstat(const char *path, struct stat *status) noexcept
{
    using Lstat = int (*)(const char *, struct stat *);
    static const auto next = reinterpret_cast<Lstat>(::dlsym(RTLD_NEXT, "lstat"));
    const int result = next(path, status);
    if (plan.armed && plan.name == path) {
        const int answer = errno; // the caller reads it after our answer
        plan.armed = false;
        plan.planted = std::rename(plan.staged.constData(), path) == 0;
        errno = answer;
    }
    return result;
}
