#include "fichiertemporaire.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

FichierTemporaire::FichierTemporaire(const std::string &cible)
    : cible(cible)
{
    // In the target's folder, so that the rename stays on one file system.
    // The name is short, so that any target name fits; its random part comes
    // from mkostemps, which creates the file with mode 0600 and tries other
    // names for a long while, so leftovers of interrupted saves cannot block it.
    const std::filesystem::path parent = std::filesystem::path(cible).parent_path();
    dossier = parent.empty() ? "." : parent.string();
    std::string modele = (parent / ".fichieriniXXXXXX.tmp").string();
    const int fd = mkostemps(&modele[0], 4, O_CLOEXEC);
    if (fd < 0)
        return;
    nom = modele;
    fichier = fdopen(fd, "w");
    if (!fichier) {
        close(fd);
        retirer();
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

FichierTemporaire::Issue FichierTemporaire::remplacer(mode_t mode)
{
    if (!fichier)
        return Issue::echec;
    const int fd = fileno(fichier);
    if (std::fflush(fichier) != 0)
        return Issue::echec;
    // Only now, with the whole text written, may others read it. The owner
    // was set before, as changing it clears the set-id bits; chmod drops a
    // set-group-id bit silently where the saver may not give it.
    struct stat etat;
    if (fchmod(fd, mode) != 0 || fstat(fd, &etat) != 0)
        return Issue::echec;
    if ((etat.st_mode & 07777) != mode)
        return Issue::impossible;
    // On disk before it takes the target's name: a power cut then finds the
    // old text or the new, never an empty file.
    if (fsync(fd) != 0)
        return Issue::echec;
    if (std::rename(nom.c_str(), cible.c_str()) != 0) {
        return errno == EBUSY || errno == EXDEV ? Issue::impossible : Issue::echec;
    }
    place = true;
    const bool synchronise = synchroniserDossier();
    const bool ferme = std::fclose(fichier) == 0;
    fichier = nullptr;
    return synchronise && ferme ? Issue::remplace : Issue::echec;
}

// Makes the rename last. A folder the saver may write but not read cannot be
// opened to be synced; syncing its whole file system does it as well.
bool FichierTemporaire::synchroniserDossier()
{
    const int fd = open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES && syncfs(fileno(fichier)) == 0;
    const bool ok = fsync(fd) == 0;
    return close(fd) == 0 && ok;
}
