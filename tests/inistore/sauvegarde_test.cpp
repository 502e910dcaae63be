// Saving: the written form, and a failed save that leaves the earlier file.
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "dossiertemporaire.h"
#include "filesizelimit.h"
#include "fichierini.h"

namespace {

const std::string E = SECTION_ENTETE;

TEST(Sauvegarde, ecritLesSectionsDeLOrdre)
{
    DossierTemporaire dossier;
    FichierIni document(dossier.ecrire("f.ini", "; tete\n[a]\nk = v ; note\n\n[b]\n;c\n[a]\nz=3\n"));
    // b is removed and a name with no section yet is added to ordreSections; the written text
    // shows how both are handled.
    document.supprimerSection("b");
    document.ordreSections.push_back("fantome");

    // The target is longer than the new text, so a save that did not truncate would leave its
    // tail.
    const std::string nom = dossier.ecrire("sortie.ini", "ancien contenu bien plus long que le nouveau\n");
    ASSERT_TRUE(document.sauvegarder(nom));
    // Each of the two [a] headings prints the section's lines, here only z = 3; the k line, its
    // note, the blank line and all of b are gone, and fantome gets an empty heading.
    EXPECT_EQ(lireFichier(nom), "; tete\n[a]\nz\t=\t3\n[a]\nz\t=\t3\n[fantome]\n");
    // After the save, sections holds an entry for fantome.
    EXPECT_EQ(document.sections.count("fantome"), 1u);
    // No temporary file remains beside the two names.
    EXPECT_EQ(dossier.noms(), (std::set<std::string>{"f.ini", "sortie.ini"}));
}

TEST(Sauvegarde, documentParDefautEcritUnFichierVide)
{
    DossierTemporaire dossier;
    FichierIni document;
    const std::string nom = dossier.chemin("vide.ini");
    // The target does not exist yet; the save creates it.
    ASSERT_TRUE(document.sauvegarder(nom));
    EXPECT_EQ(lireFichier(nom), "");
}

TEST(Sauvegarde, ecritAuTraversDUnLien)
{
    namespace fs = std::filesystem;
    DossierTemporaire dossier;
    const std::string vise = dossier.ecrire("vise.ini", "[a]\nk=1\n");
    const std::string lien = dossier.chemin("lien.ini");
    fs::create_symlink("vise.ini", lien);
    FichierIni document(lien);
    document.ajouterSection("b", 2);
    ASSERT_TRUE(document.sauvegarder(lien));
    // The link is still a link, and the text went to vise.ini.
    EXPECT_TRUE(fs::is_symlink(lien));
    EXPECT_EQ(lireFichier(vise), "[a]\nk\t=\t1\n[b]\n");
}

// A long name leaves no room for a suffix: the temporary file must not need one.
TEST(Sauvegarde, nomDeLongueurMaximale)
{
    DossierTemporaire dossier;
    // A name of 255 characters, so nothing can be appended to it within the usual limit on one
    // name.
    const std::string nom = dossier.ecrire(std::string(255, 'n'), "[a]\n");
    FichierIni document(nom);
    document.ajouterSection("b", 2);
    ASSERT_TRUE(document.sauvegarder(nom));
    EXPECT_EQ(lireFichier(nom), "[a]\n[b]\n");
}

// What could not be written in place is not replaced either.
TEST(Sauvegarde, refuseUnTubeEtLaisseLeTube)
{
    DossierTemporaire dossier;
    const std::string tube = dossier.chemin("tube");
    ASSERT_EQ(mkfifo(tube.c_str(), 0600), 0);
    FichierIni document;
    // The save answers false, and the fifo stays with no other name beside it.
    EXPECT_FALSE(document.sauvegarder(tube));
    EXPECT_TRUE(std::filesystem::is_fifo(tube));
    EXPECT_EQ(dossier.noms(), (std::set<std::string>{"tube"}));
}

// f.ini and dossier/dedans exist in every case, whatever cible names.
struct CasEchec
{
    const char *nom;
    const char *cible;      // relative to the test's folder
    std::size_t lignes;     // size of the document
    bool disquePlein;
};

// A small document stays in the stream's buffer until the close, a large one
// fails in the middle of the writes.
const CasEchec CAS_ECHEC[] = {
    {"dossierAbsent", "absent/f.ini", 10, false},
    {"cibleEstUnDossier", "dossier", 10, false},
    {"disquePleinALaFermeture", "f.ini", 10, true},
    {"disquePleinPendantLEcriture", "f.ini", 100000, true},
};

class EchecSauvegarde : public ::testing::TestWithParam<CasEchec>
{
};

TEST_P(EchecSauvegarde, laisseLaCibleEtNeLaisseRien)
{
    const CasEchec &cas = GetParam();
    DossierTemporaire dossier;
    std::filesystem::create_directory(dossier.chemin("dossier"));
    dossier.ecrire("dossier/dedans", "x");
    const std::string ancien = "[ancien]\nk\t=\tv\n";
    dossier.ecrire("f.ini", ancien);
    // Names before the save; a failed save must leave the same set, so no temporary file may
    // remain.
    const std::set<std::string> avant = dossier.noms();

    FichierIni document(dossier.chemin("f.ini"));
    // 10 or 100000 extra lines in ancien, so the failure comes at the close or in the middle of
    // the writes.
    for (std::size_t i = 0; i < cas.lignes; ++i)
        document.sections["ancien"].push_back(LigneIni{"cle" + std::to_string(i), "valeur", ""});

    bool ok = true;
    // The limit object exists only around the save, so the checks after it run without it.
    if (cas.disquePlein) {
        FileSizeLimit limite(64);
        ok = document.sauvegarder(dossier.chemin(cas.cible));
    } else {
        ok = document.sauvegarder(dossier.chemin(cas.cible));
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(dossier.noms(), avant);
    // f.ini keeps its old text, including the cases where it was the target.
    EXPECT_EQ(lireFichier(dossier.chemin("f.ini")), ancien);
    EXPECT_TRUE(std::filesystem::is_directory(dossier.chemin("dossier")));
}

INSTANTIATE_TEST_SUITE_P(Table, EchecSauvegarde, ::testing::ValuesIn(CAS_ECHEC),
                         [](const auto &info) { return std::string(info.param.nom); });

}
