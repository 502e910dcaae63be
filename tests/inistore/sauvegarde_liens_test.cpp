// Saving through links, also those whose file does not exist yet: the text
// goes to the file the links lead to, and the links stay.
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "dossiertemporaire.h"
#include "fichierini.h"

namespace {

namespace fs = std::filesystem;

struct Lien
{
    const char *nom;
    const char *vers; // a leading "$/" stands for the folder's absolute path
};

struct CasLien
{
    const char *nom;
    std::vector<const char *> sousDossiers;
    std::vector<Lien> liens;
    const char *sauve;  // name given to the save
    const char *ecrit;  // file that gets the text; null when the save fails
};

const CasLien CAS_LIENS[] = {
    {"pendant", {}, {{"pendant.ini", "pas-la.ini"}}, "pendant.ini", "pas-la.ini"},
    {"pendantVersUnSousDossier", {"sous"}, {{"lien.ini", "sous/vise.ini"}}, "lien.ini", "sous/vise.ini"},
    {"relatifAuDossierDuLien", {"sous"}, {{"sous/lien.ini", "../vise.ini"}}, "sous/lien.ini", "vise.ini"},
    {"pendantAbsolu", {}, {{"lien.ini", "$/vise.ini"}}, "lien.ini", "vise.ini"},
    {"chaineDeLiens", {"sous"}, {{"a.ini", "sous/b.ini"}, {"sous/b.ini", "c.ini"}}, "a.ini", "sous/c.ini"},
    {"dossierDuLienAbsent", {}, {{"lien.ini", "absent/vise.ini"}}, "lien.ini", nullptr},
    {"boucle", {}, {{"a.ini", "b.ini"}, {"b.ini", "a.ini"}}, "a.ini", nullptr},
};

// Every entry under the folder (racine ends in "/"), by its name there:
// where a link points, or a file's text.
std::map<std::string, std::string> inventaire(const std::string &racine)
{
    std::map<std::string, std::string> resultat;
    for (const auto &entree : fs::recursive_directory_iterator(racine)) {
        const std::string nom = entree.path().string().substr(racine.size());
        if (entree.is_symlink())
            resultat[nom] = "-> " + fs::read_symlink(entree.path()).string();
        else if (entree.is_directory())
            resultat[nom] = "dossier";
        else
            resultat[nom] = lireFichier(entree.path().string());
    }
    return resultat;
}

class Liens : public ::testing::TestWithParam<CasLien>
{
};

TEST_P(Liens, ecriventLeFichierVise)
{
    const CasLien &cas = GetParam();
    DossierTemporaire dossier;
    const std::string racine = dossier.chemin("");
    FichierIni document(dossier.ecrire("source.ini", "[a]\nk=v\n"));
    for (const char *sous : cas.sousDossiers)
        fs::create_directory(dossier.chemin(sous));
    for (const Lien &lien : cas.liens) {
        std::string vers = lien.vers;
        if (vers[0] == '$')
            vers = racine + vers.substr(2);
        fs::create_symlink(vers, dossier.chemin(lien.nom));
    }
    std::map<std::string, std::string> attendu = inventaire(racine);

    const bool ok = document.sauvegarder(dossier.chemin(cas.sauve));
    EXPECT_EQ(ok, cas.ecrit != nullptr);
    if (cas.ecrit) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dossier.chemin(cas.ecrit))));
        attendu[cas.ecrit] = "[a]\nk\t=\tv\n";
    }
    EXPECT_EQ(inventaire(racine), attendu);
}

INSTANTIATE_TEST_SUITE_P(Table, Liens, ::testing::ValuesIn(CAS_LIENS),
                         [](const auto &info) { return std::string(info.param.nom); });

// Links in a sticky folder that anyone may write: followed only where the
// kernel's protection for such folders would follow them, so that another
// user cannot plant one there to make the saver write where they may not.

enum class Poseur { personne, sauveur, proprietaireDuDossier, autre };

struct CasLienPartage
{
    const char *nom;
    mode_t modeDossier;
    Poseur premier;  // owner of partage/lien.ini
    Poseur second;   // owner of partage/suite.ini, which the first leads to; personne: no second link
    const char *vise; // in the private folder; nouveau.ini does not exist
    bool suivi;
};

const CasLienPartage CAS_LIENS_PARTAGES[] = {
    {"autreVersUnFichier", 01777, Poseur::autre, Poseur::personne, "existant.ini", false},
    {"autrePendant", 01777, Poseur::autre, Poseur::personne, "nouveau.ini", false},
    {"autreAuSecondSaut", 01777, Poseur::sauveur, Poseur::autre, "existant.ini", false},
    {"sauveurPendant", 01777, Poseur::sauveur, Poseur::personne, "nouveau.ini", true},
    {"proprietaireDuDossier", 01777, Poseur::proprietaireDuDossier, Poseur::personne, "existant.ini", true},
    {"chaineDesDeux", 01777, Poseur::sauveur, Poseur::proprietaireDuDossier, "nouveau.ini", true},
    {"autreSansBitCollant", 0777, Poseur::autre, Poseur::personne, "existant.ini", true},
    {"autreDossierCollantFerme", 01775, Poseur::autre, Poseur::personne, "nouveau.ini", true},
};

class LiensPartages : public ::testing::TestWithParam<CasLienPartage>
{
};

TEST_P(LiensPartages, suivisCommeLeNoyauLesSuivrait)
{
    const CasLienPartage &cas = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "giving links to other users needs root";
    const uid_t proprietaireDuDossier = 4242;
    auto uid = [&](Poseur poseur) -> uid_t {
        return poseur == Poseur::sauveur ? geteuid() : poseur == Poseur::autre ? 4343 : proprietaireDuDossier;
    };

    DossierTemporaire dossier;
    const std::string racine = dossier.chemin("");
    FichierIni document(dossier.ecrire("source.ini", "[a]\nk=v\n"));
    fs::create_directory(dossier.chemin("prive"));
    fs::permissions(dossier.chemin("prive"), fs::perms::owner_all);
    dossier.ecrire("prive/existant.ini", "[ancien]\n");
    const std::string partage = dossier.chemin("partage");
    fs::create_directory(partage);
    ASSERT_EQ(chown(partage.c_str(), proprietaireDuDossier, 0), 0);
    ASSERT_EQ(chmod(partage.c_str(), cas.modeDossier), 0);
    const std::string vise = dossier.chemin("prive/") + cas.vise;
    const std::string lien = dossier.chemin("partage/lien.ini");
    if (cas.second == Poseur::personne) {
        fs::create_symlink(vise, lien);
    } else {
        const std::string suite = dossier.chemin("partage/suite.ini");
        fs::create_symlink("suite.ini", lien);
        fs::create_symlink(vise, suite);
        ASSERT_EQ(lchown(suite.c_str(), uid(cas.second), 0), 0);
    }
    ASSERT_EQ(lchown(lien.c_str(), uid(cas.premier), 0), 0);
    std::map<std::string, std::string> attendu = inventaire(racine);

    EXPECT_EQ(document.sauvegarder(lien), cas.suivi);
    if (cas.suivi)
        attendu[std::string("prive/") + cas.vise] = "[a]\nk\t=\tv\n";
    EXPECT_EQ(inventaire(racine), attendu);
}

INSTANTIATE_TEST_SUITE_P(Table, LiensPartages, ::testing::ValuesIn(CAS_LIENS_PARTAGES),
                         [](const auto &info) { return std::string(info.param.nom); });

}
