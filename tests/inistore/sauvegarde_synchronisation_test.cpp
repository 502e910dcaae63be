// A save that answers true is on disk: the new file is synced before it
// takes the target's name, the folder after; a write in place is synced
// before the answer. Syncs are seen by standing in for the C library's.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <gtest/gtest.h>

#include "dossiertemporaire.h"
#include "fichierini.h"
#include "filesizelimit.h"

namespace {

// One recorded sync: which file or folder, its size then, and the inode the watched name had at
// that moment, which tells whether the rename had already happened.
struct Synchro
{
    dev_t peripherique;
    ino_t inode;
    bool dossier;
    off_t taille;
    ino_t inodeSousLeNom; // what the watched name then named; 0 for nothing
};

// What the stand-ins record and when they fail; the tests of this file set it.
struct Espion
{
    std::string nomSurveille;
    std::vector<Synchro> synchros;
    bool echecFichier = false;
    bool echecDossier = false;
};

Espion &espion()
{
    static Espion instance;
    return instance;
}

using Synchroniser = int (*)(int);

// Records a sync only while a name is watched and fd can be fstat'd, fails it with EIO when the
// case asks, and otherwise calls the C library's function found with RTLD_NEXT; with no watched
// name every sync passes straight through.
int observer(const char *fonction, int fd)
{
    Espion &e = espion();
    struct stat etat{};
    if (!e.nomSurveille.empty() && fstat(fd, &etat) == 0) {
        struct stat nomme{};
        // 0 when the watched name does not exist yet, as before a new file is renamed into place.
        const ino_t sousLeNom = stat(e.nomSurveille.c_str(), &nomme) == 0 ? nomme.st_ino : 0;
        const bool dossier = S_ISDIR(etat.st_mode);
        e.synchros.push_back({etat.st_dev, etat.st_ino, dossier, etat.st_size, sousLeNom});
        // A failed sync is recorded before it returns -1.
        if (dossier ? e.echecDossier : e.echecFichier) {
            errno = EIO;
            return -1;
        }
    }
    // Casting dlsym's void pointer to a function pointer relies on both having the same size.
    static_assert(sizeof(void *) == sizeof(Synchroniser));
    return reinterpret_cast<Synchroniser>(dlsym(RTLD_NEXT, fonction))(fd);
}

}

// With C linkage in the test program, these take the place of the library's fsync and fdatasync
// for the saver's calls.
extern "C" int fsync(int fd)
{
    return observer("fsync", fd);
}

extern "C" int fdatasync(int fd)
{
    return observer("fdatasync", fd);
}

namespace {

const char *const ANCIEN = "[ancien]\nx\t=\ty\n";
const std::string ECRIT = "[a]\nk\t=\tv\n";

enum class Echec { aucun, fichier, dossier, ecriture };

struct CasSynchro
{
    const char *nom;
    bool existant;
    bool lienDur;   // the target has a second name: written in place
    Echec echec;
    bool reponse;
    const char *texte; // the target's text after the save; null for the new one
};

// A failed file sync before a replacement leaves the old text and inode, and no f.ini when there
// was none; a failed folder sync still leaves the new f.ini, since the rename came first.
const CasSynchro CAS_SYNCHROS[] = {
    {"remplace", true, false, Echec::aucun, true, nullptr},
    {"nouveau", false, false, Echec::aucun, true, nullptr},
    {"enPlace", true, true, Echec::aucun, true, nullptr},
    {"remplaceFichierNonSynchronise", true, false, Echec::fichier, false, ANCIEN},
    {"nouveauFichierNonSynchronise", false, false, Echec::fichier, false, nullptr},
    {"remplaceDossierNonSynchronise", true, false, Echec::dossier, false, nullptr},
    {"enPlaceNonSynchronise", true, true, Echec::fichier, false, nullptr},
    {"enPlaceEcritureRefusee", true, true, Echec::ecriture, false, nullptr},
};

class Synchronisation : public ::testing::TestWithParam<CasSynchro>
{
protected:
    // Clears the shared Espion so a case stopped early by an ASSERT leaves no watched name or
    // failure to the next.
    ~Synchronisation() override { espion() = Espion(); }
};

TEST_P(Synchronisation, avantDeRepondre)
{
    const CasSynchro &cas = GetParam();
    DossierTemporaire dossier;
    FichierIni document(dossier.ecrire("source.ini", "[a]\nk=v\n"));
    if (cas.echec == Echec::ecriture) {
        for (int i = 0; i < 100000; ++i)
            document.sections["a"].push_back(LigneIni{"cle" + std::to_string(i), "valeur", ""});
    }
    const std::string nom = dossier.chemin("f.ini");
    if (cas.existant)
        dossier.ecrire("f.ini", ANCIEN);
    if (cas.lienDur) {
        ASSERT_EQ(link(nom.c_str(), dossier.chemin("g.ini").c_str()), 0);
    }
    struct stat etat{};
    // 0 when f.ini does not exist yet.
    const ino_t ancien = stat(nom.c_str(), &etat) == 0 ? etat.st_ino : 0;
    ASSERT_EQ(stat(dossier.chemin("").c_str(), &etat), 0);
    const ino_t inodeDossier = etat.st_ino;
    // The spy is armed only after setup, right before the save.
    espion().nomSurveille = nom;
    espion().echecFichier = cas.echec == Echec::fichier;
    espion().echecDossier = cas.echec == Echec::dossier;

    bool reponse = false;
    if (cas.echec == Echec::ecriture) {
        FileSizeLimit limite(64);
        reponse = document.sauvegarder(nom);
    } else {
        reponse = document.sauvegarder(nom);
    }
    const std::vector<Synchro> synchros = espion().synchros;
    espion() = Espion();

    EXPECT_EQ(reponse, cas.reponse);
    if (cas.texte) {
        EXPECT_EQ(lireFichier(nom), cas.texte);
        EXPECT_EQ(stat(nom.c_str(), &etat), 0);
        EXPECT_EQ(etat.st_ino, ancien);
    }
    std::set<std::string> noms{"source.ini"};
    // f.ini exists afterwards if it existed, if the save succeeded, or if only the folder sync
    // failed after the rename.
    if (cas.existant || cas.reponse || cas.echec == Echec::dossier)
        noms.insert("f.ini");
    if (cas.lienDur)
        noms.insert("g.ini");
    EXPECT_EQ(dossier.noms(), noms);
    if (!cas.reponse)
        return;

    EXPECT_EQ(lireFichier(nom), ECRIT);
    ASSERT_EQ(stat(nom.c_str(), &etat), 0);
    const ino_t nouveau = etat.st_ino;
    bool fichierSynchronise = false;
    bool dossierSynchroniseApres = false;
    for (const Synchro &s : synchros) {
        // The new file with its whole text; until the rename, under another name.
        if (!s.dossier && s.inode == nouveau && s.taille == static_cast<off_t>(ECRIT.size())
            && (cas.lienDur || s.inodeSousLeNom != nouveau))
            fichierSynchronise = true;
        // A folder sync counts only if the name already named the new file, that is after the
        // rename.
        if (s.dossier && s.inode == inodeDossier && s.inodeSousLeNom == nouveau)
            dossierSynchroniseApres = true;
    }
    EXPECT_TRUE(fichierSynchronise);
    // The inode stays only for a write in place, that is with a second name.
    EXPECT_EQ(nouveau == ancien, cas.lienDur);
    if (!cas.lienDur) {
        EXPECT_TRUE(dossierSynchroniseApres);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Synchronisation, ::testing::ValuesIn(CAS_SYNCHROS),
                         [](const auto &info) { return std::string(info.param.nom); });

}
