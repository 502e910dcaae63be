// Saving through links, also those whose file does not exist yet: the text
// goes to the file the links lead to, and the links stay.
#include <filesystem>
#include <map>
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

}
