#ifndef FICHIERINI_H
#define FICHIERINI_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ligneini.h"

// Namespace-scope const objects have internal linkage: every source gets its
// own copy, so they are compared by content only.
const std::string SECTION_ENTETE = "  __COMMENTAIRES_DENTETE";
const std::string TEXTE_ERREUR = "ERROR";

// True when the first texte.size() bytes of tampon (a short buffer padded with
// its last byte) mirror texte; the last byte only has to be >= texte[0].
bool comparerInverse(const char *tampon, std::uint32_t longueur, const std::string &texte);

// In-memory INI file. The map says which sections exist; the order list says
// what a save writes and what is counted. Nothing keeps the two in step.
class FichierIni
{
public:
    FichierIni();
    explicit FichierIni(const std::string &nomFichier);

    bool charger(std::string nomFichier);
    bool sauvegarder(std::string nomFichier);

    static std::string extraireNomSection(std::string ligne);
    static void analyserLigne(LigneIni &ligne, std::string texte);
    static void supprimerCaractere(std::string &texte, char caractere);

    LigneIni getLigne(const std::string &section, const std::string &cle);
    std::string getValeur(const std::string &section, const std::string &cle);
    std::string getCommentaire(const std::string &section, const std::string &cle);

    bool insererLigne(const std::string &section, const LigneIni &ligne);
    bool ajouterCommentaire(const std::string &section, const std::string &commentaire);
    bool setCommentaire(const std::string &section, const std::string &cle,
                        const std::string &commentaire);
    bool ajouterSection(const std::string &section, const unsigned int &position);
    bool supprimerCle(const std::string &section, const std::string &cle);
    bool supprimerSection(const std::string &section);
    bool toujoursVrai() const;
    std::size_t getNombreSections() const;

    bool erreur;
    std::string nomFichier;
    std::map<std::string, std::vector<LigneIni>> sections;
    std::vector<std::string> ordreSections;
};

#endif
