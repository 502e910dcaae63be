#ifndef PROCESSUSENFANT_H
#define PROCESSUSENFANT_H

#include <functional>
#include <string>

// Answer of an action run where permission bits apply.
enum class Reponse { vrai, faux, impossible };

// Runs faire where permission bits apply: here, or, when the tests run as
// root (whom they do not stop), in a child that has become `nobody` after the
// folder and everything in it were given to that user. impossible when no
// such user exists or the child could not become it.
Reponse sansPrivileges(const std::string &dossier, const std::function<bool()> &faire);

// Runs faire in a child killed by SIGXFSZ at its first write to a file, as a
// power cut or a killed program interrupts a save. False when the child was
// not killed so.
bool interrompreALaPremiereEcriture(const std::function<void()> &faire);

#endif
