#include "fichierini.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "chemins.h"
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

// In a sticky folder that others may write, an entry that neither the saver
// nor the folder's owner made may have been planted there by another user,
// to make us write where we may and they may not, or to read what we write.
// The kernel refuses such entries where fs.protected_symlinks and
// fs.protected_regular say so; the same rules hold here whatever they say.
bool entreePermise(const std::string &entree, uid_t proprietaire, mode_t ecrivablePar)
{
    struct stat etatDossier;
    if (stat(dossierDe(entree).c_str(), &etatDossier) != 0)
        return false;
    const bool partage = (etatDossier.st_mode & S_ISVTX) && (etatDossier.st_mode & ecrivablePar);
    return !partage || proprietaire == geteuid() || proprietaire == etatDossier.st_uid;
}

// fs.protected_symlinks: a link, in a sticky folder that anyone may write.
bool lienPermis(const std::string &lien, const struct stat &etatLien)
{
    return entreePermise(lien, etatLien.st_uid, S_IWOTH);
}

// fs.protected_regular=2: an existing file, in a sticky folder that anyone
// or the folder's group may write.
bool fichierPermis(const std::string &fichier, const struct stat &etatFichier)
{
    return entreePermise(fichier, etatFichier.st_uid, S_IWOTH | S_IWGRP);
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
        if (!lienPermis(chemin.string(), etatLien))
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
    // Cut only where the old text was longer: FAT through FUSE refuses a
    // truncate that does not shrink the file.
    ok = ok && fstat(fd, &etat) == 0
        && (etat.st_size <= static_cast<off_t>(texte.size()) || ftruncate(fd, static_cast<off_t>(texte.size())) == 0)
        && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

// A new file needs the folder; a file that may be written in a folder that
// may not is written in place, as it always could be.
bool dossierInscriptible(const std::string &fichier)
{
    return faccessat(AT_FDCWD, dossierDe(fichier).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

enum class Issue { remplace, enPlace, echec };

// The whole text in a new file that then takes the target's place. ancien is
// the target's state, null when there is none. enPlace where that new file
// could not be the same file to its users: another owner, mode, ACL or
// attribute refused or not kept, or a target that cannot be renamed over (a
// mount point, another file system); the target is then as it was.
Issue remplacerParUnNouveau(FichierIni &document, const std::string &cible, const struct stat *ancien)
{
    // A new file gets what a plain create gives; one that replaces another is
    // readable by the saver alone until it is made the same.
    FichierTemporaire temporaire(cible, ancien ? 0600 : 0666);
    std::FILE *fichier = temporaire.flux();
    if (!fichier)
        return Issue::echec;
    // The owner before the text and the mode, as changing it clears set-id bits.
    if (ancien && !temporaire.donnerA(ancien->st_uid, ancien->st_gid))
        return Issue::enPlace;
    const bool ecrit = produireTexte(document, [&](const std::string &morceau) {
        return std::fwrite(morceau.data(), 1, morceau.size(), fichier) == morceau.size();
    });
    if (!ecrit || !temporaire.vider())
        return Issue::echec;
    // The mode after the ACL, so that the ACL's mask ends as the mode says.
    if (ancien && !(temporaire.copierAttributsDe(cible) && temporaire.donnerMode(ancien->st_mode & 07777)))
        return Issue::enPlace;
    const int refus = temporaire.remplacer();
    if (refus == EBUSY || refus == EXDEV)
        return Issue::enPlace;
    return refus == 0 ? Issue::remplace : Issue::echec;
}

}

// A new file replaces the target once the whole text is on disk, so that a
// failed save leaves the earlier file as it was. Where that new file could
// not be the same file to its users, the text is written in place instead,
// as a plain write would.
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
    if (existe
        && (!S_ISREG(etat.st_mode) || faccessat(AT_FDCWD, nom.c_str(), W_OK, AT_EACCESS) != 0
            || !fichierPermis(nom, etat)))
        return false;
    // A new file would not keep the other names, and a folder that may not be
    // written takes none.
    if (!existe || (etat.st_nlink == 1 && dossierInscriptible(nom))) {
        switch (remplacerParUnNouveau(*this, nom, existe ? &etat : nullptr)) {
        case Issue::remplace:
            return true;
        case Issue::echec:
            return false;
        case Issue::enPlace:
            break;
        }
    }
    // The one way left: over the old text. A new name has none, so a rename
    // refused there stays a failure.
    return existe && ecrireEnPlace(*this, nom);
}
