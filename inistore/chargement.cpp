#include "fichierini.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>

#include "analyseligne.h"

namespace {

// The fuzz build makes both sizes tiny, so that its short inputs hold lines
// longer than a block and sections that count as long.
#ifndef INISTORE_TAILLE_BLOC
#define INISTORE_TAILLE_BLOC (1 << 16)
#endif
#ifndef INISTORE_LONGUE_SECTION
#define INISTORE_LONGUE_SECTION 4096
#endif
const std::size_t TAILLE_BLOC = INISTORE_TAILLE_BLOC;
// Lines from which a section's list is handled as long, below.
const std::size_t LONGUE_SECTION = INISTORE_LONGUE_SECTION;

// Sort key of a section whose lines wait for their place in the map: its
// name's first 16 bytes packed big-endian, so that most comparisons are two
// integer compares on a compact array. The name itself is the entry of the
// order list at indiceOrdre.
struct CleTri
{
    std::uint64_t debut;
    std::uint64_t suite;
    std::uint32_t indiceOrdre;
    std::uint32_t indiceLignes;
};

std::uint64_t octetsGrandBout(const std::string &nom, std::size_t depuis)
{
    std::uint64_t valeur = 0;
    for (std::size_t i = depuis; i < depuis + 8; ++i)
        valeur = (valeur << 8) | (i < nom.size() ? static_cast<unsigned char>(nom[i]) : 0u);
    return valeur;
}

// Cuts the input into lines and stores each section in the map, where
// inserting in name order is cheap.
class Lecteur
{
public:
    explicit Lecteur(FichierIni &document)
        : document(document), ordre(document.ordreSections)
    {
        ordre.push_back(SECTION_ENTETE);
    }

    void traiterLigne(const char *debut, std::size_t taille)
    {
        // Files written on Windows read as they do there.
        if (taille != 0 && debut[taille - 1] == '\r')
            --taille;
        const std::string_view ligne(debut, taille);
        if (taille != 0 && std::memchr(debut, '[', taille)) {
            analyseligne::nomSection(ligne, nomLu);
            if (!nomLu.empty()) {
                ranger();
                // The order list keeps the name; the map gets its own copy later.
                ordre.push_back(std::move(nomLu));
                nomLu = std::string();
                return;
            }
        }
        // A list that fills up goes straight to the length of the last long
        // section, as sections of a file tend to be alike; past that, a long
        // list grows fourfold, so that its lines are moved less often. See
        // prendreLignes for the unused end.
        if (enAttente.size() == enAttente.capacity()) {
            if (enAttente.size() < longueurPrecedente)
                enAttente.reserve(longueurPrecedente);
            else if (enAttente.size() >= LONGUE_SECTION)
                enAttente.reserve(enAttente.size() * 4);
        }
        analyseligne::remplirLigne(enAttente.emplace_back(), ligne);
    }

    void terminer()
    {
        ranger();
        // Equal names keep file order, so that the last one's lines win, as
        // when each section line replaces the list stored under its name.
        std::sort(cles.begin(), cles.end(), [this](const CleTri &a, const CleTri &b) {
            if (a.debut != b.debut)
                return a.debut < b.debut;
            if (a.suite != b.suite)
                return a.suite < b.suite;
            const int comparaison = ordre[a.indiceOrdre].compare(ordre[b.indiceOrdre]);
            return comparaison != 0 ? comparaison < 0 : a.indiceOrdre < b.indiceOrdre;
        });
        // In name order, the place after the previous insertion is usually the right one.
        auto place = document.sections.begin();
        for (std::size_t i = 0; i < cles.size(); ++i) {
            // The names and lists are read in random order: ask for them ahead.
            if (i + AVANCE < cles.size()) {
                __builtin_prefetch(&ordre[cles[i + AVANCE].indiceOrdre]);
                __builtin_prefetch(&enRetard[cles[i + AVANCE].indiceLignes]);
            }
            place = document.sections.try_emplace(place, ordre[cles[i].indiceOrdre]);
            place->second = std::move(enRetard[cles[i].indiceLignes]);
            ++place;
        }
    }

private:
    static const std::size_t AVANCE = 8;

    // The section being read is the last name of the order list. If it
    // sorts after every name of the map it goes in at once, at the end of
    // the tree; the others wait to go in name order. Once a name has waited,
    // every later section of that name waits too, so the last one still wins.
    void ranger()
    {
        auto &carte = document.sections;
        const std::string &courante = ordre.back();
        if (carte.empty() || carte.rbegin()->first < courante) {
            carte.emplace_hint(carte.end(), courante, prendreLignes());
        } else {
            cles.push_back(CleTri{octetsGrandBout(courante, 0), octetsGrandBout(courante, 8),
                                  static_cast<std::uint32_t>(ordre.size() - 1),
                                  static_cast<std::uint32_t>(enRetard.size())});
            enRetard.push_back(prendreLignes());
        }
    }

    // The pending lines in an exactly sized list; the spare capacity stays
    // here, for the next section. A long list goes over as it is: a copy
    // would hold the section twice at the peak, while the unused end of a
    // block that large is mostly never touched and so takes no memory. The
    // next list then starts at its length instead of regrowing from empty.
    std::vector<LigneIni> prendreLignes()
    {
        if (enAttente.size() >= LONGUE_SECTION) {
            longueurPrecedente = enAttente.size();
            return std::exchange(enAttente, std::vector<LigneIni>());
        }
        std::vector<LigneIni> liste(std::make_move_iterator(enAttente.begin()),
                                    std::make_move_iterator(enAttente.end()));
        enAttente.clear();
        return liste;
    }

    FichierIni &document;
    std::vector<std::string> &ordre;
    std::string nomLu;
    std::vector<LigneIni> enAttente;
    std::size_t longueurPrecedente = 0;   // lines of the last long section
    std::vector<CleTri> cles;
    std::deque<std::vector<LigneIni>> enRetard;
};

struct FermerFichier
{
    void operator()(std::FILE *f) const { std::fclose(f); }
};

}

bool FichierIni::charger(std::string nom)
{
    const std::unique_ptr<std::FILE, FermerFichier> fichier(std::fopen(nom.c_str(), "r"));
    if (!fichier)
        return false;
    // Our own blocks are large; stdio's buffer would only add a copy.
    std::setvbuf(fichier.get(), nullptr, _IONBF, 0);

    Lecteur lecteur(*this);
    std::string tampon(TAILLE_BLOC, '\0');
    std::size_t debut = 0;   // start of the line not yet handled
    std::size_t fin = 0;     // end of the bytes read
    for (;;) {
        if (fin == tampon.size()) {
            // A line longer than half the buffer grows it, so each byte is moved a bounded number of times.
            if (debut >= tampon.size() / 2) {
                std::memmove(&tampon[0], &tampon[debut], fin - debut);
                fin -= debut;
                debut = 0;
            } else {
                tampon.resize(tampon.size() * 2);
            }
        }
        std::size_t cherche = fin;
        // A short read means the end of the file or a read error: both end the input.
        const std::size_t lus = std::fread(&tampon[fin], 1, tampon.size() - fin, fichier.get());
        if (lus == 0)
            break;
        fin += lus;
        const char *base = tampon.data();
        while (const void *lf = std::memchr(base + cherche, '\n', fin - cherche)) {
            const std::size_t position = static_cast<const char *>(lf) - base;
            lecteur.traiterLigne(base + debut, position - debut);
            debut = cherche = position + 1;
        }
    }
    if (fin > debut)
        lecteur.traiterLigne(tampon.data() + debut, fin - debut);
    lecteur.terminer();
    return true;
}
