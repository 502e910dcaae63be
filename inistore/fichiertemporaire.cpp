#include "fichiertemporaire.h"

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
    const std::filesystem::path dossier = std::filesystem::path(cible).parent_path();
    std::string modele = (dossier / ".fichieriniXXXXXX.tmp").string();
    const int fd = mkostemps(&modele[0], 4, O_CLOEXEC);
    if (fd < 0)
        return;
    nom = modele;
    fichier = fdopen(fd, "w");
    if (!fichier) {
        close(fd);
        unlink(nom.c_str());
        nom.clear();
    }
}

FichierTemporaire::~FichierTemporaire()
{
    if (fichier)
        std::fclose(fichier);
    if (!nom.empty() && !place)
        unlink(nom.c_str());
}

bool FichierTemporaire::remplacer(mode_t mode)
{
    if (!fichier)
        return false;
    bool ok = std::fflush(fichier) == 0;
    // Only now, with the whole text written, may others read it.
    ok = ok && fchmod(fileno(fichier), mode) == 0;
    ok = std::fclose(fichier) == 0 && ok;
    fichier = nullptr;
    place = ok && std::rename(nom.c_str(), cible.c_str()) == 0;
    return place;
}
