#include "fichierini.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include "analyseligne.h"

namespace {

const std::size_t TAILLE_BLOC = 1 << 16;

// Cuts the input into lines and hands the document each section as it ends.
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
                courante.swap(nomLu);
                document.ordreSections.push_back(courante);
                return;
            }
        }
        analyseligne::remplirLigne(enAttente.emplace_back(), ligne);
    }

    void terminer()
    {
        document.sections[courante] = std::move(enAttente);
    }

private:
    // A section named again gets its list replaced, not extended.
    void ranger()
    {
        // Moving into an exactly sized list keeps the spare capacity here, for the next section.
        document.sections[courante].assign(std::make_move_iterator(enAttente.begin()),
                                           std::make_move_iterator(enAttente.end()));
        enAttente.clear();
    }

    FichierIni &document;
    std::string courante;
    std::string nomLu;
    std::vector<LigneIni> enAttente;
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
