#ifndef ATTRIBUTS_H
#define ATTRIBUTS_H

#include <string>

// Gives the open file `destination` exactly the extended attributes of the
// file named `source` (not followed if a link): its ACL, its user.*
// attributes and any other the saver may read. Those the destination has
// and the source has not are removed. False when one cannot be read, set or
// removed; a file system without attributes has none.
bool copierAttributs(const std::string &source, int destination);

#endif
