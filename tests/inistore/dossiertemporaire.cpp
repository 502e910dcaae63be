/*
 * Test helpers: a folder created with mkdtemp and deleted with all its contents when the object is
 * destroyed, file reads and writes inside it, and etat, which flattens a document's section map
 * into plain string vectors that gtest can compare and print.
 */
#include "dossiertemporaire.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>

DossierTemporaire::DossierTemporaire()
{
    std::string modele = (std::filesystem::temp_directory_path() / "inistore-XXXXXX").string();
    // mkdtemp replaces XXXXXX in place, hence the write through &modele[0].
    if (!mkdtemp(&modele[0]))
        throw std::runtime_error("mkdtemp failed for " + modele);
    racine = modele;
}

DossierTemporaire::~DossierTemporaire()
{
    // The error_code overload keeps the destructor from throwing.
    std::error_code ignoree;
    std::filesystem::remove_all(racine, ignoree);
}

std::string DossierTemporaire::chemin(const std::string &nom) const
{
    return racine + "/" + nom;
}

std::string DossierTemporaire::ecrire(const std::string &nom, const std::string &contenu) const
{
    const std::string cible = chemin(nom);
    // The temporary stream closes at the end of the statement, so the file is complete on return;
    // binary mode keeps \r bytes.
    std::ofstream(cible, std::ios::binary) << contenu;
    return cible;
}

std::set<std::string> DossierTemporaire::noms(const std::string &sousDossier) const
{
    std::set<std::string> resultat;
    // This throws if the subfolder does not exist.
    for (const auto &entree : std::filesystem::directory_iterator(chemin(sousDossier)))
        resultat.insert(entree.path().filename().string());
    return resultat;
}

std::string lireFichier(const std::string &chemin)
{
    std::ifstream fichier(chemin, std::ios::binary);
    std::ostringstream contenu;
    contenu << fichier.rdbuf();
    return contenu.str();
}

Champs champs(const LigneIni &ligne)
{
    return {ligne.cle, ligne.valeur, ligne.commentaire};
}

Etat etat(const FichierIni &document)
{
    Etat resultat;
    for (const auto &[nom, lignes] : document.sections) {
        // operator[] also creates entries for empty sections, so they still appear in the result.
        auto &liste = resultat[nom];
        for (const LigneIni &ligne : lignes)
            liste.push_back(champs(ligne));
    }
    return resultat;
}
