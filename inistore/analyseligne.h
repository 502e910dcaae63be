#ifndef ANALYSELIGNE_H
#define ANALYSELIGNE_H

#include <string>
#include <string_view>

#include "ligneini.h"

// Line rules of the INI format on views into the reader's buffer, so that
// loading copies each byte at most once into the document.
namespace analyseligne {

// Section name of a line by the bracket rule, into nom; empty for a record line.
void nomSection(std::string_view ligne, std::string &nom);

// Fills a record whose three fields are empty from one record line.
void remplirLigne(LigneIni &ligne, std::string_view texte);

// dest becomes texte without its blanks and tabs.
void copierSansBlancs(std::string &dest, std::string_view texte);

}

#endif
