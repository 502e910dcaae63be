// Load speed (MB/s) and peak memory of the INI store, inih and QSettings on
// generated inputs, side by side in one run, with the targets as ratios.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QSettings>
#include <ini.h>

#include "entrees.h"
#include "fichierini.h"
#include "mesure.h"

namespace {

using CarteInih = std::map<std::string, std::map<std::string, std::string>>;

// inih's callback, called once per name/value pair; a key repeated within a section keeps its last
// value, and returning 1 lets inih go on parsing.
int rangerInih(void *utilisateur, const char *section, const char *cle, const char *valeur)
{
    (*static_cast<CarteInih *>(utilisateur))[section][cle] = valeur;
    return 1;
}

// One loader under test: the column title and a function that loads a file and answers what it
// built, type-erased so that all three loaders fit one array.
struct Chargeur
{
    const char *nom;
    std::function<std::shared_ptr<void>(const std::string &)> charger;
};

// A loader's index in this array is its index everywhere else: 0 is the INI store, 1 inih and 2
// QSettings, and the targets in main read measurements 0 and 1 as store and inih.
const Chargeur CHARGEURS[] = {
    {"inistore", [](const std::string &chemin) { return std::make_shared<FichierIni>(chemin); }},
    {"inih",
     [](const std::string &chemin) {
         auto carte = std::make_shared<CarteInih>();
         ini_parse(chemin.c_str(), rangerInih, carte.get());
         // The shared_ptr<void> keeps the map's own deleter, so the map is still destroyed as a
         // map.
         return std::shared_ptr<void>(carte);
     }},
    {"QSettings",
     [](const std::string &chemin) {
         auto reglages = std::make_shared<QSettings>(QString::fromLocal8Bit(chemin.c_str()),
                                                      QSettings::IniFormat);
         // A line such as " = " gives an empty key, which value() refuses with a warning.
         for (const QString &cle : reglages->allKeys())
             if (!cle.isEmpty())
                 reglages->value(cle);
         return std::shared_ptr<void>(reglages);
     }},
};
// Must equal the number of entries in CHARGEURS, since Entree sizes its measurements by it and
// main loops up to it.
const int NB_CHARGEURS = 3;

struct Entree
{
    std::string nom;
    std::string chemin;
    double octets;
    Mesure mesures[NB_CHARGEURS];
};

double mo(double octets)
{
    return octets / 1e6;
}

// Megabytes per second from the best time, e.g. 10,000,000 bytes in 0.05 s gives 200 MB/s.
double debit(const Entree &e, int chargeur)
{
    return mo(e.octets) / e.mesures[chargeur].secondes;
}

// Prints one target line; auMoins chooses whether the value must reach the threshold or stay under
// it, e.g. a ratio of 1.35 against 1.2 with auMoins true prints "met".
void cible(const char *texte, double valeur, double seuil, bool auMoins)
{
    const bool tenue = auMoins ? valeur >= seuil : valeur <= seuil;
    std::printf("  %-58s %6.2f (%s %.1f) %s\n", texte, valeur, auMoins ? ">=" : "<=", seuil,
                tenue ? "met" : "MISSED");
}

}

int main()
{
    namespace fs = std::filesystem;
    std::string modele = (fs::temp_directory_path() / "bench-inistore-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string's own buffer, so modele then holds the created
    // folder's path.
    if (!mkdtemp(&modele[0])) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dossier = modele;
    const double MB = 1e6;

    std::vector<Entree> entrees;
    auto ajouter = [&](const std::string &nom, const std::string &fichier, std::size_t octets) {
        entrees.push_back(Entree{nom, (dossier / fichier).string(), static_cast<double>(octets), {}});
    };
    // The order of these calls fixes the indices main's targets read: 1 and 2 are the 10 and 100
    // MB realistic files, 3 the 20 MB one, 4 the blanks, 5 and 6 the sections, 7 the single
    // section, 8 and 9 the 4,095 and 4,097 key files.
    ajouter("realistic 1 MB", "r1.ini", ecrireRealiste((dossier / "r1.ini").string(), 1 * MB));
    ajouter("realistic 10 MB", "r10.ini", ecrireRealiste((dossier / "r10.ini").string(), 10 * MB));
    ajouter("realistic 100 MB", "r100.ini", ecrireRealiste((dossier / "r100.ini").string(), 100 * MB));
    ajouter("realistic 20 MB", "r20.ini", ecrireRealiste((dossier / "r20.ini").string(), 20 * MB));
    ajouter("one 20 MB line of blanks", "blancs.ini",
            ecrireLigneDeBlancs((dossier / "blancs.ini").string(), 20 * MB));
    ajouter("1,000,000 sections", "sections.ini",
            ecrireSections((dossier / "sections.ini").string(), 1000000, false));
    // Names out of order: std::map's insertion dominates both loaders there.
    ajouter("1,000,000 sections, shuffled", "melangees.ini",
            ecrireSections((dossier / "melangees.ini").string(), 1000000, true));
    ajouter("one section of 1,000,000 keys", "une.ini", ecrireUneSection((dossier / "une.ini").string(), 1000000));
    // Just below and just above the length from which the loader handles a section as long.
    ajouter("391 sections of 4,095 keys", "s4095.ini",
            ecrireSectionsDeCles((dossier / "s4095.ini").string(), 391, 4095));
    ajouter("391 sections of 4,097 keys", "s4097.ini",
            ecrireSectionsDeCles((dossier / "s4097.ini").string(), 391, 4097));

    std::printf("%-30s %8s", "input", "size MB");
    for (const Chargeur &c : CHARGEURS)
        std::printf(" | %-9s MB/s  peak MB", c.nom);
    std::printf("\n");
    for (Entree &e : entrees) {
        // Five runs below 50 MB, three above, so only the 100 MB file gets three.
        const int essais = e.octets < 50 * MB ? 5 : 3;
        std::printf("%-30s %8.1f", e.nom.c_str(), mo(e.octets));
        for (int c = 0; c < NB_CHARGEURS; ++c) {
            const std::string chemin = e.chemin;
            const auto &charger = CHARGEURS[c].charger;
            // Each run happens in its own child process; the loader's result goes back to mesurer
            // so that freeing it is not timed.
            e.mesures[c] = mesurer([&] { return charger(chemin); }, essais);
            std::printf(" | %14.1f %8.1f", debit(e, c), mo(e.mesures[c].octetsPic));
            // Flushed so each figure shows before the next, possibly slow, loader starts.
            std::fflush(stdout);
        }
        std::printf("\n");
    }

    std::printf("\ntargets (ratios within this run):\n");
    // The 10 MB and 100 MB files and both section files: the store must reach at least 1.2 times
    // inih's throughput.
    for (int i : {1, 2, 5, 6})
        cible(("inistore / inih MB/s, " + entrees[i].nom).c_str(), debit(entrees[i], 0) / debit(entrees[i], 1),
              1.2, true);
    cible("inistore load time, 20 MB line of blanks / 20 MB realistic",
          entrees[4].mesures[0].secondes / entrees[3].mesures[0].secondes, 3, false);
    const Entree &une = entrees[7];
    cible(("inistore / inih load time, " + une.nom).c_str(), une.mesures[0].secondes / une.mesures[1].secondes, 1,
          false);
    cible(("inistore / inih peak memory, " + une.nom).c_str(), une.mesures[0].octetsPic / une.mesures[1].octetsPic,
          1.2, false);
    cible("inistore load time, sections of 4,097 / of 4,095 keys",
          entrees[9].mesures[0].secondes / entrees[8].mesures[0].secondes, 1.2, false);
    // Worst ratio of the store's peak memory to file size over every input; e.g. a 60 MB peak on a
    // 20 MB file gives 3.
    double pire = 0;
    for (const Entree &e : entrees)
        pire = std::max(pire, e.mesures[0].octetsPic / e.octets);
    cible("inistore peak memory / file size, worst input", pire, 4, false);

    fs::remove_all(dossier);
    return 0;
}
