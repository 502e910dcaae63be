#include "fichierini.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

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

// A new file in the target's folder: the rename that replaces the target then
// stays on one file system. Its name is short, so that any target name fits.
std::FILE *creerTemporaire(const std::string &cible, std::string &nomTemporaire)
{
    const std::filesystem::path dossier = std::filesystem::path(cible).parent_path();
    for (int essai = 0; essai < 100; ++essai) {
        nomTemporaire = (dossier / (".fichierini" + std::to_string(essai) + ".tmp")).string();
        if (std::FILE *f = std::fopen(nomTemporaire.c_str(), "wx"))
            return f;
        if (errno != EEXIST)
            break;
    }
    return nullptr;
}

// A link keeps pointing at the file it names: the new text replaces that file.
std::string fichierVise(const std::string &nom)
{
    std::error_code ignoree;
    if (!std::filesystem::is_symlink(nom, ignoree))
        return nom;
    const std::filesystem::path vise = std::filesystem::weakly_canonical(nom, ignoree);
    return ignoree ? nom : vise.string();
}

// An existing target must be a regular file that may be opened for writing,
// as writing it in place required; the rename alone would replace anything.
bool cibleRemplacable(const std::string &cible)
{
    std::error_code ignoree;
    const auto etat = std::filesystem::status(cible, ignoree);
    if (!std::filesystem::exists(etat))
        return true;
    if (!std::filesystem::is_regular_file(etat))
        return false;
    std::FILE *f = std::fopen(cible.c_str(), "r+"); // changes nothing
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

void garderDroits(const std::string &cible, const std::string &nomTemporaire)
{
    std::error_code ignoree;
    const auto etat = std::filesystem::status(cible, ignoree);
    if (std::filesystem::is_regular_file(etat))
        std::filesystem::permissions(nomTemporaire, etat.permissions(), ignoree);
}

}

// The target is replaced only once the whole text is safely written: a failed
// save leaves the earlier file as it was.
bool FichierIni::sauvegarder(std::string nomDonne)
{
    const std::string nom = fichierVise(nomDonne);
    if (!cibleRemplacable(nom))
        return false;
    std::string nomTemporaire;
    std::FILE *fichier = creerTemporaire(nom, nomTemporaire);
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
    ok = ok && std::fflush(fichier) == 0;
    ok = std::fclose(fichier) == 0 && ok;

    if (ok) {
        garderDroits(nom, nomTemporaire);
        ok = std::rename(nomTemporaire.c_str(), nom.c_str()) == 0;
    }
    if (!ok)
        std::remove(nomTemporaire.c_str());
    return ok;
}
