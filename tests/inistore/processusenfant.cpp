/*
 * Runs test actions in forked children, so that dropping privileges, a private mount namespace or
 * a file size limit never touches the test process itself. dansUnEnfant forks, runs the action,
 * waits, and turns the child's end into an exit status. depuisCode then maps 0, 1 and anything
 * else to vrai, faux and impossible. Callers return 2 when their setup fails, so a failed setup is
 * told apart from the action's own false. sansPrivileges gives the folder tree to nobody before
 * the child switches to that user, while enTantQueNobody changes no file.
 */
#include "processusenfant.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The exit status of a child that ran fonction, or -1 when it did not exit.
int dansUnEnfant(const std::function<int()> &fonction, int *signal = nullptr)
{
    // Every stdio buffer is flushed before the fork, so pending output is not printed twice, once
    // by each process.
    std::fflush(nullptr);
    const pid_t enfant = fork();
    if (enfant < 0)
        return -1;
    if (enfant == 0)
        _exit(fonction());
    int etat = 0;
    // A failed wait, or a wait that returns another pid, gives -1, which depuisCode reads as
    // impossible.
    if (waitpid(enfant, &etat, 0) != enfant)
        return -1;
    if (signal)
        *signal = WIFSIGNALED(etat) ? WTERMSIG(etat) : 0;
    // A child killed by a signal has no exit status, so the result is -1 and only *signal tells
    // what happened.
    return WIFEXITED(etat) ? WEXITSTATUS(etat) : -1;
}

Reponse depuisCode(int code)
{
    // Example: 2 from a failed setup, or -1 from a child that did not exit, both give impossible.
    return code == 0 ? Reponse::vrai : code == 1 ? Reponse::faux : Reponse::impossible;
}

// faire in a child that has become the user; impossible also when that user
// may not write the folder given (none when empty).
Reponse dansUnEnfantDe(uid_t uid, gid_t gid, const std::string &dossier, const std::function<bool()> &faire)
{
    return depuisCode(dansUnEnfant([&] {
        // setgroups and setgid need root, so they run before setuid gives it up. The access check
        // runs after the switch, so it is judged with the new user's rights.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0
            || (!dossier.empty() && access(dossier.c_str(), W_OK | X_OK) != 0))
            return 2;
        return faire() ? 0 : 1;
    }));
}

}

bool utilisateurSansPrivileges(uid_t &uid, gid_t &gid)
{
    const passwd *utilisateur = getpwnam("nobody");
    if (!utilisateur)
        return false;
    uid = utilisateur->pw_uid;
    gid = utilisateur->pw_gid;
    return true;
}

Reponse sansPrivileges(const std::string &dossier, const std::function<bool()> &faire)
{
    // Without root the permission bits already apply here, so this branch gives only vrai or faux.
    if (geteuid() != 0)
        return faire() ? Reponse::vrai : Reponse::faux;

    uid_t uid = 0;
    gid_t gid = 0;
    if (!utilisateurSansPrivileges(uid, gid))
        return Reponse::impossible;
    // lchown changes a symlink itself, never its target, so links in the tree give away nothing
    // outside it.
    if (lchown(dossier.c_str(), uid, gid) != 0)
        return Reponse::impossible;
    // The first entry that fails stops the loop, and entries already handed over stay with the new
    // owner.
    for (const auto &entree : std::filesystem::recursive_directory_iterator(dossier)) {
        if (lchown(entree.path().c_str(), uid, gid) != 0)
            return Reponse::impossible;
    }
    return dansUnEnfantDe(uid, gid, dossier, faire);
}

Reponse enTantQueNobody(const std::function<bool()> &faire)
{
    uid_t uid = 0;
    gid_t gid = 0;
    // Unlike sansPrivileges, a caller that is not root gets impossible, since it cannot switch
    // user.
    if (geteuid() != 0 || !utilisateurSansPrivileges(uid, gid))
        return Reponse::impossible;
    return dansUnEnfantDe(uid, gid, "", faire);
}

Reponse enTantQue(Qui qui, const std::function<bool()> &faire)
{
    if (qui == Qui::nobody)
        return enTantQueNobody(faire);
    return faire() ? Reponse::vrai : Reponse::faux;
}

Reponse dansUnEspaceDeMontage(const std::function<bool()> &monter, const std::function<bool()> &faire)
{
    return depuisCode(dansUnEnfant([&] {
        // Private first, or the mounts would spread to the namespace copied.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || !monter())
            return 2;
        return faire() ? 0 : 1;
    }));
}

bool interrompreALaPremiereEcriture(const std::function<void()> &faire)
{
    int signal = 0;
    dansUnEnfant(
        [&] {
            // SIGXFSZ dumps core by default, so a zero core limit keeps the expected kill from
            // leaving a core file.
            const rlimit aucun{0, 0};
            setrlimit(RLIMIT_CORE, &aucun);
            // The default action makes the signal kill the child. If it were ignored, the write
            // would only fail and the child would go on.
            std::signal(SIGXFSZ, SIG_DFL);
            // With a limit of zero bytes, the first write that grows any file raises SIGXFSZ.
            setrlimit(RLIMIT_FSIZE, &aucun);
            faire();
            return 0;
        },
        &signal);
    // The exit status is not used, because only the killing signal counts; a child that exits
    // normally leaves signal at 0.
    return signal == SIGXFSZ;
}
