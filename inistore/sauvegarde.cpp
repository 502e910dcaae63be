#include "fichierini.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "fichiertemporaire.h"

namespace {

void ajouterForme(std::string &texte, const LigneIni &ligne)
{
    if (!ligne.cle.empty()) {
        texte += ligne.cle;
        texte += "\t=\t";
        texte += ligne.valeur;
        if (!ligne.commentaire.empty()) {
            texte += "\t;";
            texte += ligne.commentaire;
        }
    } else if (!ligne.commentaire.empty()) {
        texte += ';';
        texte += ligne.commentaire;
    }
    texte += '\n';
}

// The file a chain of links leads to, also when it does not exist yet: the
// new text goes there, as writing in place did. False for a loop.
bool fichierVise(const std::string &nom, std::string &vise)
{
    namespace fs = std::filesystem;
    fs::path chemin = nom;
    for (int sauts = 0; sauts < 40; ++sauts) { // the kernel gives up after as many
        std::error_code erreur;
        if (!fs::is_symlink(fs::symlink_status(chemin, erreur))) {
            vise = chemin.string();
            return true;
        }
        const fs::path lien = fs::read_symlink(chemin, erreur);
        if (erreur)
            return false;
        // A relative link is relative to its own folder; an absolute one replaces the path.
        chemin = chemin.parent_path() / lien;
    }
    return false;
}

// The umask, read without changing it: setting it to read it back would
// affect files that other threads create meanwhile.
mode_t masqueCreation()
{
    std::ifstream status("/proc/self/status");
    std::string mot;
    while (status >> mot) {
        if (mot == "Umask:") {
            unsigned int masque = 0;
            if (status >> std::oct >> masque)
                return static_cast<mode_t>(masque);
            break;
        }
    }
    // Without /proc only umask() tells, and only by setting it.
    const mode_t masque = umask(0);
    umask(masque);
    return masque;
}

// An existing target must be a regular file that may be opened for writing,
// as writing it in place required; the rename alone would replace anything.
// mode becomes that of the file the save leaves: the target's, or what
// creating it in place gave.
bool preparerCible(const std::string &cible, mode_t &mode)
{
    struct stat etat;
    if (stat(cible.c_str(), &etat) != 0) {
        mode = 0666 & ~masqueCreation();
        return errno == ENOENT;
    }
    if (!S_ISREG(etat.st_mode))
        return false;
    // Write permission alone, as the in-place write asked; opening changes nothing.
    const int fd = open(cible.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    mode = etat.st_mode & 07777;
    return true;
}

}

// The target is replaced only once the whole text is safely written: a failed
// save leaves the earlier file as it was.
bool FichierIni::sauvegarder(std::string nomDonne)
{
    std::string nom;
    mode_t mode = 0;
    if (!fichierVise(nomDonne, nom) || !preparerCible(nom, mode))
        return false;
    FichierTemporaire temporaire(nom);
    std::FILE *fichier = temporaire.flux();
    if (!fichier)
        return false;

    bool ok = true;
    std::string texte;
    const std::size_t TAILLE_ENVOI = 1 << 16;
    auto envoyer = [&] {
        ok = ok && std::fwrite(texte.data(), 1, texte.size(), fichier) == texte.size();
        texte.clear();
    };
    for (std::size_t i = 0; i < ordreSections.size() && ok; ++i) {
        const std::string &section = ordreSections[i];
        if (section != SECTION_ENTETE)
            texte += '[' + section + "]\n";
        for (const LigneIni &ligne : sections[section]) {
            ajouterForme(texte, ligne);
            if (texte.size() >= TAILLE_ENVOI)
                envoyer();
        }
        if (texte.size() >= TAILLE_ENVOI)
            envoyer();
    }
    envoyer();
    return ok && temporaire.remplacer(mode);
}
