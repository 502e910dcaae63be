#ifndef ENTREES_H
#define ENTREES_H

#include <string>

// Writers of the benchmark's input files; each answers the size written.

// Sections of settings, comments and blank lines, as a program's INI file has.
std::size_t ecrireRealiste(const std::string &nom, std::size_t octets);
// One line of blanks with a single "=" in its middle.
std::size_t ecrireLigneDeBlancs(const std::string &nom, std::size_t octets);
// Many sections, each with one key, named in ascending order or shuffled.
std::size_t ecrireSections(const std::string &nom, std::size_t nombre, bool melangees);
// One section holding many keys, one a line.
std::size_t ecrireUneSection(const std::string &nom, std::size_t nombre);
// Sections named in ascending order, each holding the same number of keys.
std::size_t ecrireSectionsDeCles(const std::string &nom, std::size_t sections, std::size_t cles);

#endif
