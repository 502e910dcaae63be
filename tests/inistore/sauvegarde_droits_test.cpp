// Modes and permissions of a save: the mode of the file it leaves, the mode
// of its temporary file while the text is written, and which targets it may
// replace.
#include <filesystem>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dossiertemporaire.h"
#include "fichierini.h"
#include "processusenfant.h"

namespace {

const char *const SOURCE = "[a]\nmot_de_passe=secret\n";
const char *const ECRIT = "[a]\nmot_de_passe\t=\tsecret\n";
const char *const ANCIEN = "[ancien]\n";

mode_t droits(const std::string &chemin)
{
    struct stat etat{};
    EXPECT_EQ(stat(chemin.c_str(), &etat), 0) << chemin;
    return etat.st_mode & 07777;
}

// The umask for the span of one test.
class Masque
{
public:
    explicit Masque(mode_t masque)
        : avant(umask(masque))
    {
    }
    ~Masque() { umask(avant); }
    Masque(const Masque &) = delete;
    Masque &operator=(const Masque &) = delete;

private:
    mode_t avant;
};

struct CasDroits
{
    const char *nom;
    int existant;   // mode of the file saved over; -1 for a new file
    mode_t masque;
    mode_t attendu; // mode of the saved file
};

const CasDroits CAS_DROITS[] = {
    {"existant0600", 0600, 022, 0600},
    {"existant0640", 0640, 022, 0640},
    {"existant0604SousMasque077", 0604, 077, 0604},
    {"existant0755", 0755, 022, 0755},
    {"nouveauMasque022", -1, 022, 0644},
    {"nouveauMasque027", -1, 027, 0640},
    {"nouveauMasque077", -1, 077, 0600},
    {"nouveauMasque0", -1, 0, 0666},
};

class Droits : public ::testing::TestWithParam<CasDroits>
{
protected:
    Droits()
        : masque(GetParam().masque), document(dossier.ecrire("source.ini", SOURCE)), nom(dossier.chemin("f.ini"))
    {
        if (GetParam().existant >= 0) {
            dossier.ecrire("f.ini", ANCIEN);
            chmod(nom.c_str(), static_cast<mode_t>(GetParam().existant));
        }
    }

    Masque masque;
    DossierTemporaire dossier;
    FichierIni document;
    const std::string nom;
};

// The target's mode, or for a new file what creating it in place gave.
TEST_P(Droits, fichierSauveAuBonMode)
{
    ASSERT_TRUE(document.sauvegarder(nom));
    EXPECT_EQ(droits(nom), GetParam().attendu);
    EXPECT_EQ(lireFichier(nom), ECRIT);
    EXPECT_EQ(dossier.noms(), (std::set<std::string>{"f.ini", "source.ini"}));
}

// A save cut short at its first write leaves its temporary file, which shows
// no one more than the saved file would: one that replaces a file is the
// saver's alone, whatever the target's mode; a new one is made as a plain
// create makes it, with no chmod, which FAT refuses.
TEST_P(Droits, temporaireNeMontreRienDePlus)
{
    const std::set<std::string> avant = dossier.noms();
    ASSERT_TRUE(interrompreALaPremiereEcriture([&] { document.sauvegarder(nom); }));
    std::set<std::string> restes = dossier.noms();
    for (const std::string &n : avant)
        restes.erase(n);
    ASSERT_EQ(restes.size(), 1u);
    const bool nouveau = GetParam().existant < 0;
    EXPECT_EQ(droits(dossier.chemin(*restes.begin())), nouveau ? GetParam().attendu : 0600u);
    if (!nouveau) {
        EXPECT_EQ(lireFichier(nom), ANCIEN);
        EXPECT_EQ(droits(nom), static_cast<mode_t>(GetParam().existant));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Droits, ::testing::ValuesIn(CAS_DROITS),
                         [](const auto &info) { return std::string(info.param.nom); });

struct CasPermission
{
    const char *nom;
    mode_t mode;
    bool remplace;
};

// Only write permission counts, as for writing the file in place.
const CasPermission CAS_PERMISSIONS[] = {
    {"ecritureSeule", 0200, true},
    {"lectureEtEcriture", 0600, true},
    {"lectureSeule", 0400, false},
    {"aucunDroit", 0000, false},
};

class Permission : public ::testing::TestWithParam<CasPermission>
{
};

TEST_P(Permission, decideSiLaCibleEstRemplacee)
{
    const CasPermission &cas = GetParam();
    DossierTemporaire dossier;
    FichierIni document(dossier.ecrire("source.ini", SOURCE));
    const std::string nom = dossier.ecrire("f.ini", ANCIEN);
    chmod(nom.c_str(), cas.mode);

    const Reponse reponse = sansPrivileges(dossier.chemin(""), [&] { return document.sauvegarder(nom); });
    if (reponse == Reponse::impossible)
        GTEST_SKIP() << "no user without privileges to run as";
    EXPECT_EQ(reponse == Reponse::vrai, cas.remplace);
    EXPECT_EQ(droits(nom), cas.mode);
    EXPECT_EQ(dossier.noms(), (std::set<std::string>{"f.ini", "source.ini"}));
    chmod(nom.c_str(), 0600);
    EXPECT_EQ(lireFichier(nom), cas.remplace ? ECRIT : ANCIEN);
}

INSTANTIATE_TEST_SUITE_P(Table, Permission, ::testing::ValuesIn(CAS_PERMISSIONS),
                         [](const auto &info) { return std::string(info.param.nom); });

// Asking whether the target may be written does not open it: others would
// see it opened for writing and closed before anything was written, and a
// lease on it would break.
TEST(DroitDEcriture, demandeSansOuvrirLaCible)
{
    DossierTemporaire dossier;
    FichierIni document(dossier.ecrire("source.ini", SOURCE));
    const std::string nom = dossier.ecrire("f.ini", ANCIEN);
    const int surveillance = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(surveillance, 0);
    ASSERT_GE(inotify_add_watch(surveillance, nom.c_str(), IN_OPEN | IN_MODIFY | IN_CLOSE), 0);

    ASSERT_TRUE(document.sauvegarder(nom));
    EXPECT_EQ(lireFichier(nom), ECRIT);
    alignas(inotify_event) char tampon[4096];
    uint32_t vus = 0;
    for (ssize_t lus; (lus = read(surveillance, tampon, sizeof tampon)) > 0;) {
        for (ssize_t i = 0; i < lus;) {
            const auto *evenement = reinterpret_cast<const inotify_event *>(tampon + i);
            vus |= evenement->mask & ~IN_IGNORED;
            i += static_cast<ssize_t>(sizeof(inotify_event) + evenement->len);
        }
    }
    close(surveillance);
    EXPECT_EQ(vus, 0u) << "inotify events on the target: 0x" << std::hex << vus;
}

}
