// Arbitrary bytes as an INI file: load, save, reload, save again, and check
// that the two saves agree and that the reload keeps the section order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fichierini.h"

namespace {

const std::filesystem::path &dossier()
{
    static const std::filesystem::path chemin = [] {
        std::string modele = (std::filesystem::temp_directory_path() / "fuzz-inistore-XXXXXX").string();
        if (!mkdtemp(&modele[0]))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(dossier()); });
        return std::filesystem::path(modele);
    }();
    return chemin;
}

std::string lire(const std::string &nom)
{
    std::ifstream fichier(nom, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(fichier), std::istreambuf_iterator<char>());
}

// A section line named like the header pseudo-section gets no bracket line of
// its own when saved, so on reload it is gone from the order.
std::vector<std::string> ordreRelu(const std::vector<std::string> &ordre)
{
    std::vector<std::string> resultat;
    for (std::size_t i = 0; i < ordre.size(); ++i) {
        if (i == 0 || ordre[i] != SECTION_ENTETE)
            resultat.push_back(ordre[i]);
    }
    return resultat;
}

void echec(const char *promesse)
{
    std::fprintf(stderr, "broken promise: %s\n", promesse);
    std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille)
{
    const std::string entree = (dossier() / "entree.ini").string();
    const std::string premiere = (dossier() / "premiere.ini").string();
    const std::string seconde = (dossier() / "seconde.ini").string();
    std::ofstream(entree, std::ios::binary).write(reinterpret_cast<const char *>(donnees),
                                                  static_cast<std::streamsize>(taille));

    FichierIni document(entree);
    if (!document.sauvegarder(premiere))
        echec("first save");
    FichierIni relu(premiere);
    if (!relu.sauvegarder(seconde))
        echec("second save");

    const std::vector<std::string> ordreAttendu = ordreRelu(document.ordreSections);
    if (relu.ordreSections != ordreAttendu)
        echec("section order after reload");
    // Byte for byte only where the rules allow it: lines saved under a later
    // header-named section join the section before them (and a repeated name
    // keeps only its last lines); and a field that ends in a carriage return
    // is written just before the line feed, where the reader drops it.
    const std::string texte = lire(premiere);
    if (ordreAttendu.size() == document.ordreSections.size() && texte.find("\r\n") == std::string::npos
        && lire(seconde) != texte)
        echec("second save differs from the first");
    return 0;
}
