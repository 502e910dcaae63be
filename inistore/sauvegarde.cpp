#include "fichierini.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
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

// The folder a name stands in, "." for a bare name.
std::string dossierDe(const std::filesystem::path &nom)
{
    const std::filesystem::path parent = nom.parent_path();
    return parent.empty() ? "." : parent.string();
}

// Whether the kernel would follow the link under fs.protected_symlinks: in a
// sticky folder that anyone may write, only a link of the follower or of the
// folder's owner. Another user could plant one there to make us write where
// we may and they may not.
bool lienPermis(const std::filesystem::path &lien, const struct stat &etatLien)
{
    struct stat etatDossier;
    if (stat(dossierDe(lien).c_str(), &etatDossier) != 0)
        return false;
    const mode_t partage = S_ISVTX | S_IWOTH;
    return (etatDossier.st_mode & partage) != partage || etatLien.st_uid == geteuid()
        || etatLien.st_uid == etatDossier.st_uid;
}

// The file a chain of links leads to, also when it does not exist yet: the
// new text goes there, as writing in place did. False for a loop and for a
// link the kernel would refuse to follow.
bool fichierVise(const std::string &nom, std::string &vise)
{
    namespace fs = std::filesystem;
    fs::path chemin = nom;
    for (int sauts = 0; sauts < 40; ++sauts) { // the kernel gives up after as many
        struct stat etatLien;
        if (lstat(chemin.c_str(), &etatLien) != 0 || !S_ISLNK(etatLien.st_mode)) {
            vise = chemin.string();
            return true;
        }
        if (!lienPermis(chemin, etatLien))
            return false;
        std::error_code erreur;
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

// Sends the written form in pieces of about 64 KiB, so that a large document
// is not held twice; stops at the first piece refused.
bool produireTexte(FichierIni &document, const std::function<bool(const std::string &)> &envoyer)
{
    std::string texte;
    auto envoyerSiPlein = [&] {
        if (texte.size() < (1 << 16))
            return true;
        const bool ok = envoyer(texte);
        texte.clear();
        return ok;
    };
    for (const std::string &section : document.ordreSections) {
        if (section != SECTION_ENTETE)
            texte += '[' + section + "]\n";
        if (!envoyerSiPlein())
            return false;
        for (const LigneIni &ligne : document.sections[section]) {
            ajouterForme(texte, ligne);
            if (!envoyerSiPlein())
                return false;
        }
    }
    return envoyer(texte);
}

// Over the file itself, which thus keeps its owner, group, mode and other
// names. The whole text is ready before the file is touched, so that only a
// failing write can leave it cut short.
bool ecrireEnPlace(FichierIni &document, const std::string &cible)
{
    std::string texte;
    produireTexte(document, [&](const std::string &morceau) {
        texte += morceau;
        return true;
    });
    // Links were followed already, each checked; one put there since is not.
    const int fd = open(cible.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat etat;
    bool ok = fstat(fd, &etat) == 0 && S_ISREG(etat.st_mode);
    // Room for the whole text before any of it goes over the old: a full disk
    // then refuses the save with the old text whole. The size stays, so that
    // a refusal leaves no trailing bytes.
    if (ok && static_cast<off_t>(texte.size()) > etat.st_size
        && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(texte.size())) != 0)
        ok = errno == EOPNOTSUPP || errno == ENOSYS; // no such call there: write as before
    for (std::size_t ecrit = 0; ok && ecrit < texte.size();) {
        const ssize_t n = pwrite(fd, texte.data() + ecrit, texte.size() - ecrit, static_cast<off_t>(ecrit));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            ecrit += static_cast<std::size_t>(n);
    }
    ok = ok && ftruncate(fd, static_cast<off_t>(texte.size())) == 0 && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

// A new file needs the folder; a file that may be written in a folder that
// may not is written in place, as it always could be.
bool dossierInscriptible(const std::string &fichier)
{
    return faccessat(AT_FDCWD, dossierDe(fichier).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A new file with the whole text, which then takes the target's place. ancien
// is the target's state, null when there is none.
FichierTemporaire::Issue remplacerParUnNouveau(FichierIni &document, const std::string &cible,
                                               const struct stat *ancien)
{
    FichierTemporaire temporaire(cible);
    std::FILE *fichier = temporaire.flux();
    if (!fichier)
        return FichierTemporaire::Issue::echec;
    if (ancien && !temporaire.donnerA(ancien->st_uid, ancien->st_gid))
        return FichierTemporaire::Issue::impossible;
    // A new file gets what creating it in place gave.
    const mode_t mode = ancien ? ancien->st_mode & 07777 : 0666 & ~masqueCreation();
    const bool ecrit = produireTexte(document, [&](const std::string &morceau) {
        return std::fwrite(morceau.data(), 1, morceau.size(), fichier) == morceau.size();
    });
    return ecrit ? temporaire.remplacer(mode) : FichierTemporaire::Issue::echec;
}

}

// A new file replaces the target once the whole text is on disk, so that a
// failed save leaves the earlier file as it was. Where that new file could
// not be the same file to its users (another owner, another mode, other
// names, a mount point), the text is written in place instead.
bool FichierIni::sauvegarder(std::string nomDonne)
{
    std::string nom;
    if (!fichierVise(nomDonne, nom))
        return false;
    struct stat etat;
    const bool existe = stat(nom.c_str(), &etat) == 0;
    if (!existe && errno != ENOENT)
        return false;
    // An existing target must be a regular file that may be written, as
    // writing it in place required; the rename alone would replace anything.
    // Asked without opening it: others would see it opened for writing.
    if (existe && (!S_ISREG(etat.st_mode) || faccessat(AT_FDCWD, nom.c_str(), W_OK, AT_EACCESS) != 0))
        return false;
    if (existe && (etat.st_nlink > 1 || !dossierInscriptible(nom)))
        return ecrireEnPlace(*this, nom);
    switch (remplacerParUnNouveau(*this, nom, existe ? &etat : nullptr)) {
    case FichierTemporaire::Issue::remplace:
        return true;
    case FichierTemporaire::Issue::impossible:
        return ecrireEnPlace(*this, nom);
    case FichierTemporaire::Issue::echec:
        break;
    }
    return false;
}
