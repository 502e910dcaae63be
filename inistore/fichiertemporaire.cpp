#include "fichiertemporaire.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "attributs.h"
#include "chemins.h"

namespace {

// Names tried before giving up; with 62^6 random parts, leftovers of
// interrupted saves cannot use them up.
const int ESSAIS = 1000;

}

FichierTemporaire::FichierTemporaire(const std::string &cible, mode_t mode)
    : cible(cible)
{
    // In the target's folder, so that the rename stays on one file system.
    // The name is short, so that any target name fits. Made here rather than
    // by mkstemp, whose fixed mode 0600 would need a chmod: a plain create's
    // mode is what a new file must get, also where chmod is refused (FAT).
    static const char SIGNES[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> tirage(0, sizeof SIGNES - 2);
    const std::string prefixe = dossierDe(cible) + "/.fichierini";
    for (int essai = 0; essai < ESSAIS; ++essai) {
        std::string essaye = prefixe;
        for (int i = 0; i < 6; ++i)
            essaye += SIGNES[tirage(source)];
        essaye += ".tmp";
        const int fd = open(essaye.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return;
        }
        nom = essaye;
        fichier = fdopen(fd, "w");
        if (!fichier) {
            close(fd);
            retirer();
        }
        return;
    }
}

FichierTemporaire::~FichierTemporaire()
{
    if (fichier)
        std::fclose(fichier);
    if (!place)
        retirer();
}

void FichierTemporaire::retirer()
{
    if (!nom.empty())
        unlink(nom.c_str());
    nom.clear();
}

bool FichierTemporaire::donnerA(uid_t proprietaire, gid_t groupe)
{
    struct stat etat;
    if (!fichier || fstat(fileno(fichier), &etat) != 0)
        return false;
    if (etat.st_uid == proprietaire && etat.st_gid == groupe)
        return true;
    return fchown(fileno(fichier), proprietaire, groupe) == 0;
}

bool FichierTemporaire::vider()
{
    return fichier && std::fflush(fichier) == 0;
}

bool FichierTemporaire::copierAttributsDe(const std::string &source)
{
    return fichier && copierAttributs(source, fileno(fichier));
}

bool FichierTemporaire::donnerMode(mode_t mode)
{
    struct stat etat;
    return fichier && fchmod(fileno(fichier), mode) == 0 && fstat(fileno(fichier), &etat) == 0
        && (etat.st_mode & 07777) == mode;
}

int FichierTemporaire::remplacer()
{
    if (!fichier || std::fflush(fichier) != 0 || fsync(fileno(fichier)) != 0)
        return EIO;
    if (std::rename(nom.c_str(), cible.c_str()) != 0)
        return errno;
    place = true;
    const bool synchronise = synchroniserDossier();
    const bool ferme = std::fclose(fichier) == 0;
    fichier = nullptr;
    return synchronise && ferme ? 0 : EIO;
}

// Makes the rename last. A folder the saver may write but not read cannot be
// opened to be synced; syncing its whole file system does it as well.
bool FichierTemporaire::synchroniserDossier()
{
    const int fd = open(dossierDe(cible).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES && syncfs(fileno(fichier)) == 0;
    const bool ok = fsync(fd) == 0;
    return close(fd) == 0 && ok;
}
