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

// A new file beside the target: the rename that replaces the target then stays
// on one file system.
std::FILE *creerTemporaire(const std::string &cible, std::string &nomTemporaire)
{
    for (int essai = 0; essai < 100; ++essai) {
        nomTemporaire = cible + ".tmp" + std::to_string(essai);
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
    std::string nomTemporaire;
    std::FILE *fichier = creerTemporaire(nom, nomTemporaire);
    if (!fichier)
        return false;

    bool ok = true;
    std::string texte;
    const std::size_t TAILLE_ENVOI = 1 << 16;
    for (std::size_t i = 0; i < ordreSections.size() && ok; ++i) {
        const std::string &section = ordreSections[i];
        if (section != SECTION_ENTETE)
            texte += '[' + section + "]\n";
        for (const LigneIni &ligne : sections[section]) {
            ajouterForme(texte, ligne);
            if (texte.size() >= TAILLE_ENVOI) {
                ok = std::fwrite(texte.data(), 1, texte.size(), fichier) == texte.size();
                texte.clear();
                if (!ok)
                    break;
            }
        }
    }
    ok = ok && std::fwrite(texte.data(), 1, texte.size(), fichier) == texte.size();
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
