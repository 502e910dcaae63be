/*
 * Gives the folder part of a path, or "." when there is none.
 */
#include "chemins.h"

#include <filesystem>

std::string dossierDe(const std::string &nom)
{
    const std::filesystem::path parent = std::filesystem::path(nom).parent_path();
    return parent.empty() ? "." : parent.string();
}
