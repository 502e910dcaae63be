#include "fichierini.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include "analyseligne.h"

namespace {

const std::size_t TAILLE_BLOC = 1 << 16;

struct SectionLue
{
    std::string nom;
    std::vector<LigneIni> lignes;
};

// Sort key of a section: its first 16 bytes packed big-endian, so that most
// comparisons are two integer compares on a compact array.
struct CleTri
{
    std::uint64_t debut;
    std::uint64_t suite;
    std::uint32_t indice;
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
        : document(document), courante(SECTION_ENTETE)
    {
        document.ordreSections.push_back(SECTION_ENTETE);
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
                courante = std::move(nomLu);
                nomLu = std::string();
                document.ordreSections.push_back(courante);
                return;
            }
        }
        analyseligne::remplirLigne(enAttente.emplace_back(), ligne);
    }

    void terminer()
    {
        ranger();
        std::vector<CleTri> cles;
        cles.reserve(enRetard.size());
        for (std::size_t i = 0; i < enRetard.size(); ++i)
            cles.push_back(CleTri{octetsGrandBout(enRetard[i].nom, 0), octetsGrandBout(enRetard[i].nom, 8),
                                  static_cast<std::uint32_t>(i)});
        // Equal names keep file order, so that the last one's lines win, as
        // when each section line replaces the list stored under its name.
        std::sort(cles.begin(), cles.end(), [this](const CleTri &a, const CleTri &b) {
            if (a.debut != b.debut)
                return a.debut < b.debut;
            if (a.suite != b.suite)
                return a.suite < b.suite;
            const int ordre = enRetard[a.indice].nom.compare(enRetard[b.indice].nom);
            return ordre != 0 ? ordre < 0 : a.indice < b.indice;
        });
        // In name order, the place after the previous insertion is usually the right one.
        auto place = document.sections.begin();
        for (const CleTri &cle : cles) {
            SectionLue &section = enRetard[cle.indice];
            place = document.sections.try_emplace(place, std::move(section.nom));
            place->second = std::move(section.lignes);
            ++place;
        }
    }

private:
    // A section whose name sorts after every name of the map goes in at once,
    // at the end of the tree; the others wait to go in name order. Once a
    // name has waited, every later section of that name waits too, so the
    // last one still wins.
    void ranger()
    {
        auto &carte = document.sections;
        if (carte.empty() || carte.rbegin()->first < courante) {
            carte.emplace_hint(carte.end(), std::move(courante), listeExacte());
        } else {
            enRetard.push_back(SectionLue{std::move(courante), listeExacte()});
        }
    }

    // The pending lines in an exactly sized list; the spare capacity stays
    // here, for the next section.
    std::vector<LigneIni> listeExacte()
    {
        std::vector<LigneIni> liste(std::make_move_iterator(enAttente.begin()),
                                    std::make_move_iterator(enAttente.end()));
        enAttente.clear();
        return liste;
    }

    FichierIni &document;
    std::string courante;
    std::string nomLu;
    std::vector<LigneIni> enAttente;
    std::deque<SectionLue> enRetard;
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
