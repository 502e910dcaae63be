#ifndef CHEMINS_H
#define CHEMINS_H

#include <string>

// The folder a name stands in, "." for a bare name.
std::string dossierDe(const std::string &nom);

#endif
