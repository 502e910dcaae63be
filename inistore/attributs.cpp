#include "attributs.h"

#include <cerrno>
#include <functional>
#include <set>
#include <sys/types.h>
#include <sys/xattr.h>

namespace {

// Reads a value that may grow between asking its size and reading it.
bool lire(const std::function<ssize_t(char *, size_t)> &appel, std::string &valeur)
{
    for (;;) {
        const ssize_t taille = appel(nullptr, 0);
        if (taille < 0)
            return false;
        valeur.assign(static_cast<std::size_t>(taille), '\0');
        const ssize_t lue = appel(valeur.data(), valeur.size());
        if (lue >= 0) {
            valeur.resize(static_cast<std::size_t>(lue));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// The names in a list as the kernel gives it, each ended by a zero byte.
// A file system that keeps no attributes has none.
bool noms(const std::function<ssize_t(char *, size_t)> &lister, std::set<std::string> &resultat)
{
    std::string liste;
    if (!lire(lister, liste))
        return errno == ENOTSUP;
    for (std::size_t debut = 0; debut < liste.size();) {
        const std::size_t fin = liste.find('\0', debut);
        resultat.insert(liste.substr(debut, fin - debut));
        debut = fin == std::string::npos ? liste.size() : fin + 1;
    }
    return true;
}

}

bool copierAttributs(const std::string &source, int destination)
{
    std::set<std::string> aCopier;
    std::set<std::string> presents;
    if (!noms([&](char *liste, size_t taille) { return llistxattr(source.c_str(), liste, taille); }, aCopier)
        || !noms([&](char *liste, size_t taille) { return flistxattr(destination, liste, taille); }, presents))
        return false;
    for (const std::string &nom : aCopier) {
        std::string valeur;
        if (!lire([&](char *donnees, size_t taille) { return lgetxattr(source.c_str(), nom.c_str(), donnees, taille); },
                  valeur)
            || fsetxattr(destination, nom.c_str(), valeur.data(), valeur.size(), 0) != 0)
            return false;
    }
    // What the new file got on its own, a folder's default ACL for one.
    for (const std::string &nom : presents) {
        if (!aCopier.count(nom) && fremovexattr(destination, nom.c_str()) != 0)
            return false;
    }
    return true;
}
