#ifndef DOSSIERTEMPORAIRE_H
#define DOSSIERTEMPORAIRE_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "fichierini.h"

// A fresh folder for one test's fixture files, removed with everything in it.
class DossierTemporaire
{
public:
    DossierTemporaire();
    ~DossierTemporaire();
    DossierTemporaire(const DossierTemporaire &) = delete;
    DossierTemporaire &operator=(const DossierTemporaire &) = delete;

    std::string chemin(const std::string &nom) const;
    // Writes the file and answers its path.
    std::string ecrire(const std::string &nom, const std::string &contenu) const;
    // The names in the folder, or in one of its subfolders.
    std::set<std::string> noms(const std::string &sousDossier = "") const;

private:
    std::string racine;
};

std::string lireFichier(const std::string &chemin);

// The three fields in order, so that records compare and print in test output.
using Champs = std::vector<std::string>;
Champs champs(const LigneIni &ligne);

// The whole map as plain values, to compare a document with an expected state.
using Etat = std::map<std::string, std::vector<Champs>>;
Etat etat(const FichierIni &document);

#endif
