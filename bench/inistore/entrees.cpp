/*
 * Writes the benchmark's generated INI inputs, each through a Fichier that counts the bytes it
 * puts out, so every writer can answer the exact size written. A fixed-seed generator, Hasard,
 * picks the realistic file's words, key kinds and numbers, and melanger scatters section numbers.
 * Neither holds anything outside the writer that uses it, so each run writes the same bytes.
 */
#include "entrees.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace {

// Fixed sequence, so that every run reads the same files.
class Hasard
{
public:
    std::uint32_t suivant(std::uint32_t borne)
    {
        // One linear congruential step on 64 bits; the answer comes from the high bits, reduced to
        // the range 0 to borne - 1.
        etat = etat * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(etat >> 33) % borne;
    }

private:
    std::uint64_t etat = 0x5eed;
};

// Section numbers out of order, as names in real files are.
std::uint32_t melanger(std::uint32_t i)
{
    // The product wraps modulo 2^32 before the remainder: 0 gives 0 and 1 gives 54,435,579.
    return (i * 2654435761u) % 100000007u;
}

class Fichier
{
public:
    explicit Fichier(const std::string &nom)
        : f(std::fopen(nom.c_str(), "wb"))
    {
        if (!f)
            throw std::runtime_error("cannot write " + nom);
    }
    ~Fichier() { std::fclose(f); }
    Fichier(const Fichier &) = delete;
    Fichier &operator=(const Fichier &) = delete;

    template <typename... Args>
    void ecrire(const char *format, Args... args)
    {
        // taille adds what fprintf reports as written, so it follows the file's length without
        // querying the stream.
        taille += static_cast<std::size_t>(std::fprintf(f, format, args...));
    }
    void repeter(char c, std::size_t nombre)
    {
        for (std::size_t i = 0; i < nombre; ++i)
            std::fputc(c, f);
        taille += nombre;
    }

    std::size_t taille = 0;

private:
    std::FILE *f;
};

const char *const MOTS[] = {"texture", "son", "police", "niveau", "menu", "joueur", "camera", "ecran"};
const char *const EXTENSIONS[] = {"png", "wav", "pgf", "dat", "bin"};

}

std::size_t ecrireRealiste(const std::string &nom, std::size_t octets)
{
    Fichier f(nom);
    Hasard h;
    f.ecrire("; Configuration generated for the benchmark\n\n");
    // Whole sections are written until the size is reached, so the file can run past octets by up
    // to one section; the caller gets the true size back.
    for (std::uint32_t s = 0; f.taille < octets; ++s) {
        const char *mot = MOTS[h.suivant(8)];
        f.ecrire("[%s_%u]\n", mot, melanger(s));
        if (h.suivant(3) == 0)
            f.ecrire("; Reglages du module %s, relus a chaque lancement\n", mot);
        // Three to eight keys per section.
        const std::uint32_t cles = 3 + h.suivant(6);
        for (std::uint32_t k = 0; k < cles; ++k) {
            // Five kinds of line: paths, flags, numbers with a trailing comment, URLs, and
            // tab-separated versions.
            switch (h.suivant(5)) {
            case 0:
                f.ecrire("chemin_%u = data/%s/%s_%05u.%s\n", k, mot, mot, h.suivant(100000),
                         EXTENSIONS[h.suivant(5)]);
                break;
            case 1:
                f.ecrire("actif_%u=%u\n", k, h.suivant(2));
                break;
            case 2:
                f.ecrire("taille_%u = %u ; en octets\n", k, h.suivant(1u << 24));
                break;
            case 3:
                f.ecrire("site_%u = http://example.org/psp/%s/%u.txt\n", k, mot, h.suivant(1000));
                break;
            default:
                f.ecrire("\tversion_%u\t=\t1.%u.%u\n", k, h.suivant(10), h.suivant(100));
                break;
            }
        }
        f.ecrire("\n");
    }
    return f.taille;
}

std::size_t ecrireLigneDeBlancs(const std::string &nom, std::size_t octets)
{
    Fichier f(nom);
    // Half the size in blanks, the "=", the rest less two, then the newline: 20,000,000 gives
    // 10,000,000 + 1 + 9,999,998 + 1 bytes.
    f.repeter(' ', octets / 2);
    f.ecrire("=");
    f.repeter(' ', octets - octets / 2 - 2);
    f.ecrire("\n");
    return f.taille;
}

std::size_t ecrireSections(const std::string &nom, std::size_t nombre, bool melangees)
{
    Fichier f(nom);
    for (std::uint32_t s = 0; s < nombre; ++s)
        f.ecrire("[objet_%08u]\nid = %u\n", melangees ? melanger(s) : s, s);
    return f.taille;
}

std::size_t ecrireUneSection(const std::string &nom, std::size_t nombre)
{
    Fichier f(nom);
    f.ecrire("[objets]\n");
    for (std::uint32_t k = 0; k < nombre; ++k)
        f.ecrire("cle_%07u = %u\n", k, k);
    return f.taille;
}

std::size_t ecrireSectionsDeCles(const std::string &nom, std::size_t sections, std::size_t cles)
{
    Fichier f(nom);
    // k runs on across sections, so every key in the file has its own name.
    std::uint32_t k = 0;
    for (std::uint32_t s = 0; s < sections; ++s) {
        f.ecrire("[bloc_%05u]\n", s);
        for (std::size_t i = 0; i < cles; ++i, ++k)
            f.ecrire("cle_%07u = %u\n", k, k);
    }
    return f.taille;
}
