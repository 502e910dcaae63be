#ifndef LIGNEINI_H
#define LIGNEINI_H

#include <string>

// One line of a section. A comment or blank line has an empty key.
struct LigneIni
{
    std::string cle;
    std::string valeur;
    std::string commentaire;
};

#endif
