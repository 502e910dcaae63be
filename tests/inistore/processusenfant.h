#ifndef PROCESSUSENFANT_H
#define PROCESSUSENFANT_H

#include <functional>
#include <string>
#include <sys/types.h>

// Answer of an action run where permission bits apply.
enum class Reponse { vrai, faux, impossible };

// Runs faire where permission bits apply: here, or, when the tests run as
// root (whom they do not stop), in a child that has become `nobody` after the
// folder and everything in it were given to that user. impossible when no
// such user exists or the child could not become it.
Reponse sansPrivileges(const std::string &dossier, const std::function<bool()> &faire);

// The ids of `nobody`; false when no such user exists.
bool utilisateurSansPrivileges(uid_t &uid, gid_t &gid);

// Runs faire, when the tests run as root, in a child that has become
// `nobody`, leaving every file as it is. impossible when the tests do not run
// as root, no such user exists or the child could not become it.
Reponse enTantQueNobody(const std::function<bool()> &faire);

// Who runs an action of a test that runs as root.
enum class Qui { root, nobody };

// Runs faire here for root, or as enTantQueNobody does for nobody.
Reponse enTantQue(Qui qui, const std::function<bool()> &faire);

// Runs monter, then faire, in a child with a mount namespace of its own,
// whose mounts reach no other process and end with it. impossible when the
// child could not make one or monter failed.
Reponse dansUnEspaceDeMontage(const std::function<bool()> &monter, const std::function<bool()> &faire);

// Runs faire in a child killed by SIGXFSZ at its first write to a file, as a
// power cut or a killed program interrupts a save. False when the child was
// not killed so.
bool interrompreALaPremiereEcriture(const std::function<void()> &faire);

#endif
