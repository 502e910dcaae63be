/*
 * Parses single INI lines held as string views: section names by brackets, record lines into key,
 * value and comment, and blank stripping for keys and values.
 */
#include "analyseligne.h"

#include <algorithm>
#include <cstring>

namespace analyseligne {

// Joins the text inside every bracket pair: "[a]x[b]" gives "ab", an unclosed "[ab" takes the rest
// of the line, and "[]" gives an empty name, which the caller reads as a record line.
void nomSection(std::string_view ligne, std::string &nom)
{
    nom.clear();
    const char *p = ligne.data();
    const char *const fin = p + ligne.size();
    while (p < fin) {
        const char *ouvre = static_cast<const char *>(std::memchr(p, '[', fin - p));
        if (!ouvre)
            return;
        // While taking, a "[" is part of the name; only "]" stops it.
        const char *debut = ouvre + 1;
        const char *ferme = static_cast<const char *>(std::memchr(debut, ']', fin - debut));
        if (!ferme) {
            nom.append(debut, fin);
            return;
        }
        nom.append(debut, ferme);
        p = ferme + 1;
    }
}

void remplirLigne(LigneIni &ligne, std::string_view texte)
{
    // An "=" at index 0 leaves the separator at 0, which means "none yet".
    std::size_t separateur = 0;
    std::size_t commentaire = std::string_view::npos;
    bool utilisable = false;
    // The first ";" ends the scan, so an "=" inside a comment is plain text; a second "=" before
    // it rejects the line and leaves the record untouched.
    for (std::size_t i = 0; i < texte.size(); ++i) {
        const char c = texte[i];
        if (c == ';') {
            commentaire = i;
            utilisable = true;
            break;
        }
        if (c == '=') {
            if (separateur != 0) {
                utilisable = false;
                break;
            }
            separateur = i;
            utilisable = true;
        }
    }
    if (!utilisable)
        return;

    if (commentaire != std::string_view::npos)
        ligne.commentaire.assign(texte.substr(commentaire + 1));
    else
        ligne.commentaire.clear();
    if (separateur == 0)
        return;

    const std::size_t finValeur = std::min(commentaire, texte.size());
    copierSansBlancs(ligne.cle, texte.substr(0, separateur));
    // For "k = v ;c" the separator is at 2 and the comment at 6, so the key is "k", the value "v"
    // and the comment "c"; the comment keeps any blanks it has.
    copierSansBlancs(ligne.valeur, texte.substr(separateur + 1, finValeur - separateur - 1));
}

void copierSansBlancs(std::string &dest, std::string_view texte)
{
    auto garde = [](char c) { return c != ' ' && c != '\t'; };
    // Counting first sizes the string exactly: a long run of blanks costs no memory.
    dest.resize(static_cast<std::size_t>(std::count_if(texte.begin(), texte.end(), garde)));
    std::copy_if(texte.begin(), texte.end(), dest.begin(), garde);
}

}
