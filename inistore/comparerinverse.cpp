/*
 * Compares a buffer against a string read backwards, padding a short buffer with its last byte.
 */
#include "fichierini.h"

#include <algorithm>

bool comparerInverse(const char *tampon, std::uint32_t longueur, const std::string &texte)
{
    if (longueur == 0 || texte.empty())
        return false;

    const std::size_t n = texte.size();
    const std::size_t m = std::min<std::size_t>(longueur, n) - 1;
    bool ok = true;
    std::size_t i = n - 1;
    for (std::size_t j = 0; j < m && ok; ++j) {
        ok = tampon[j] == texte[i];
        --i;
    }
    // A buffer shorter than the string stands for its last byte repeated.
    if (ok && i != 0) {
        const char c = tampon[m];
        do {
            ok = texte[i] == c;
            --i;
        } while (i != 0 && ok);
    }
    // For "abc" the buffer must start with "cb"; its third byte, compared as a signed char, need
    // only be at least "a".
    return ok && static_cast<signed char>(tampon[m]) >= static_cast<signed char>(texte[0]);
}
