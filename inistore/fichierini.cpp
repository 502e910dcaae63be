/*
 * Builds documents, wraps the line rules of analyseligne for std::string callers and looks up
 * lines by section and key.
 */
#include "fichierini.h"

#include <algorithm>

#include "analyseligne.h"

FichierIni::FichierIni()
    : erreur(false)
{
    LigneIni entete;
    entete.commentaire = ";.ini file";
    sections[SECTION_ENTETE].push_back(entete);
}

FichierIni::FichierIni(const std::string &nom)
    : erreur(false), nomFichier(nom)
{
    // The result of charger is not kept: a file that cannot be opened leaves an empty document
    // with erreur false.
    charger(nom);
}

std::string FichierIni::extraireNomSection(std::string ligne)
{
    std::string nom;
    analyseligne::nomSection(ligne, nom);
    return nom;
}

void FichierIni::analyserLigne(LigneIni &ligne, std::string texte)
{
    analyseligne::remplirLigne(ligne, texte);
}

void FichierIni::supprimerCaractere(std::string &texte, char caractere)
{
    texte.erase(std::remove(texte.begin(), texte.end(), caractere), texte.end());
}

LigneIni FichierIni::getLigne(const std::string &section, const std::string &cle)
{
    // erreur is reset on every lookup and set only on a miss, when all three fields of the result
    // read TEXTE_ERREUR; a stored value "ERROR" can be told apart only by erreur.
    erreur = false;
    if (!cle.empty() && !section.empty()) {
        // The subscript adds an empty section for a missing name; callers rely on it.
        for (const LigneIni &ligne : sections[section]) {
            if (ligne.cle == cle)
                return ligne;
        }
    }
    erreur = true;
    return LigneIni{TEXTE_ERREUR, TEXTE_ERREUR, TEXTE_ERREUR};
}

std::string FichierIni::getValeur(const std::string &section, const std::string &cle)
{
    return getLigne(section, cle).valeur;
}

std::string FichierIni::getCommentaire(const std::string &section, const std::string &cle)
{
    return getLigne(section, cle).commentaire;
}
