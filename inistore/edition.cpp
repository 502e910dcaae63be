/*
 * Edits the lines of sections in the map and adds or drops section names in the order list; a
 * method that edits an existing section returns false when the map does not hold it.
 */
#include "fichierini.h"

#include <algorithm>

namespace {

std::vector<LigneIni>::iterator chercherCle(std::vector<LigneIni> &lignes, const std::string &cle)
{
    return std::find_if(lignes.begin(), lignes.end(),
                        [&cle](const LigneIni &ligne) { return ligne.cle == cle; });
}

}

bool FichierIni::insererLigne(const std::string &section, const LigneIni &ligne)
{
    const auto trouvee = sections.find(section);
    if (trouvee == sections.end())
        return false;
    // The line goes in at the front, so a line added later is written before the section's
    // existing lines.
    trouvee->second.insert(trouvee->second.begin(), ligne);
    return true;
}

bool FichierIni::ajouterCommentaire(const std::string &section, const std::string &commentaire)
{
    LigneIni ligne;
    ligne.commentaire = commentaire;
    return insererLigne(section, ligne);
}

bool FichierIni::setCommentaire(const std::string &section, const std::string &cle,
                                const std::string &commentaire)
{
    const auto trouvee = sections.find(section);
    if (trouvee == sections.end())
        return false;
    const auto ligne = chercherCle(trouvee->second, cle);
    if (ligne == trouvee->second.end())
        return false;
    ligne->commentaire = commentaire;
    return true;
}

bool FichierIni::ajouterSection(const std::string &section, const unsigned int &position)
{
    // Position 0 is refused, which keeps the first entry of the order list in place, where loading
    // puts the header section; a position equal to the list's size appends.
    if (sections.count(section) != 0 || position == 0 || position > ordreSections.size())
        return false;
    ordreSections.insert(ordreSections.begin() + position, section);
    sections[section];
    return true;
}

bool FichierIni::supprimerCle(const std::string &section, const std::string &cle)
{
    const auto trouvee = sections.find(section);
    // An empty key is refused because comment lines have empty keys; a key that is not found still
    // counts as success.
    if (trouvee == sections.end() || cle.empty())
        return false;
    const auto ligne = chercherCle(trouvee->second, cle);
    if (ligne != trouvee->second.end())
        trouvee->second.erase(ligne);
    return true;
}

bool FichierIni::supprimerSection(const std::string &section)
{
    if (sections.count(section) == 0)
        return false;
    // The map keeps the section: its lines stay reachable by name.
    ordreSections.erase(std::remove(ordreSections.begin(), ordreSections.end(), section),
                        ordreSections.end());
    return true;
}

bool FichierIni::toujoursVrai() const
{
    return true;
}

std::size_t FichierIni::getNombreSections() const
{
    // Counts the order list, so a section dropped by supprimerSection is not counted although the
    // map keeps it.
    return ordreSections.size();
}
