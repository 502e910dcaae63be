// Loading: what a file becomes in the map and in the order list.
#include <tuple>

#include <gtest/gtest.h>

#include "dossiertemporaire.h"
#include "fichierini.h"

namespace {

// Every load puts E first in ordreSections, even for an empty file, and lines before any bracket
// line go under it.
const std::string E = SECTION_ENTETE;

// One row: the file bytes, the expected order list with its repeats, and the expected map as
// flattened by etat.
struct CasChargement
{
    const char *nom;
    std::string contenu;
    std::vector<std::string> ordre;
    Etat sections;
};

// A line with brackets anywhere opens a section: in "crochetsNimporteOu", "; see [note]" opens
// note, "x=[1]" opens 1, and "[]" is a blank record. A repeated name keeps only its last block, so
// "sectionRepetee" loses x=1. One trailing \r is dropped per line, so "w=x\r\r" keeps "x\r". The
// explicit length 5 in "octetsQuelconques" keeps the NUL byte in the content.
const CasChargement CAS[] = {
    {"vide", "", {E}, {{E, {}}}},
    {"sectionDabord", "[GENERAL]\nsite=1\n", {E, "GENERAL"}, {{E, {}}, {"GENERAL", {{"site", "1", ""}}}}},
    {"derniereLigneSansFin", "[GENERAL]\nk=v", {E, "GENERAL"}, {{E, {}}, {"GENERAL", {{"k", "v", ""}}}}},
    {"entete", "; tete\n\n[a]\nx=1\n", {E, "a"},
     {{E, {{"", "", " tete"}, {"", "", ""}}}, {"a", {{"x", "1", ""}}}}},
    {"sectionRepetee", "[a]\nx=1\n[a]\nz=3\n", {E, "a", "a"}, {{E, {}}, {"a", {{"z", "3", ""}}}}},
    {"sansSection", "k=v\n;c\n", {E}, {{E, {{"k", "v", ""}, {"", "", "c"}}}}},
    {"lignesVides", "\n\n", {E}, {{E, {{"", "", ""}, {"", "", ""}}}}},
    {"crochetsNimporteOu", "; see [note]\nx=[1]\n[]\n", {E, "note", "1"},
     {{E, {}}, {"note", {}}, {"1", {{"", "", ""}}}}},
    {"blancsDansLeNom", "[ GENERAL ]\nk=v\n", {E, " GENERAL "}, {{E, {}}, {" GENERAL ", {{"k", "v", ""}}}}},
    {"finsDeLigneWindows", "[a]\r\nk=v\r\n;c\r\nw=x\r\r\nf=g\r", {E, "a"},
     {{E, {}}, {"a", {{"k", "v", ""}, {"", "", "c"}, {"w", "x\r", ""}, {"f", "g", ""}}}}},
    {"nomsHorsOrdre", "[b]\n1=1\n[prefixe_commun_long_2]\n[a]\n2=2\n[prefixe_commun_long_1]\nq=1\n[a]\n3=3\n[b]\n",
     {E, "b", "prefixe_commun_long_2", "a", "prefixe_commun_long_1", "a", "b"},
     {{E, {}}, {"a", {{"3", "3", ""}}}, {"b", {}}, {"prefixe_commun_long_1", {{"q", "1", ""}}},
      {"prefixe_commun_long_2", {}}}},
    {"octetsQuelconques", std::string("k\0=\xff\n", 5), {E}, {{E, {{std::string("k\0", 2), "\xff", ""}}}}},
};

class Chargement : public ::testing::TestWithParam<CasChargement>
{
};

// A fresh folder per row, so rows never see each other's files.
TEST_P(Chargement, remplitLeDocument)
{
    const CasChargement &cas = GetParam();
    DossierTemporaire dossier;
    const std::string nom = dossier.ecrire("f.ini", cas.contenu);
    FichierIni document(nom);
    EXPECT_EQ(document.nomFichier, nom);
    EXPECT_FALSE(document.erreur);
    EXPECT_EQ(document.ordreSections, cas.ordre);
    EXPECT_EQ(etat(document), cas.sections);
}

// Test names come from nom, so each must be a distinct identifier.
INSTANTIATE_TEST_SUITE_P(Table, Chargement, ::testing::ValuesIn(CAS),
                         [](const auto &info) { return std::string(info.param.nom); });

// A missing file leaves the map empty, unlike the default constructor, and still clears erreur.
TEST(Chargement, fichierIntrouvableLaisseLeDocumentVide)
{
    DossierTemporaire dossier;
    const std::string nom = dossier.chemin("absent.ini");
    FichierIni document(nom);
    EXPECT_EQ(document.nomFichier, nom);
    EXPECT_FALSE(document.erreur);
    EXPECT_TRUE(document.sections.empty());
    EXPECT_TRUE(document.ordreSections.empty());
    // Loading the missing file again answers false and adds nothing to the order list.
    EXPECT_FALSE(document.charger(nom));
    EXPECT_TRUE(document.ordreSections.empty());
    EXPECT_EQ(document.getValeur("GENERAL", "site_maj"), TEXTE_ERREUR);
}

TEST(Chargement, constructeurParDefaut)
{
    FichierIni document;
    EXPECT_FALSE(document.erreur);
    EXPECT_TRUE(document.nomFichier.empty());
    // A default-built document holds the header section with one comment line, but its order list
    // is empty, so getNombreSections answers 0.
    EXPECT_EQ(etat(document), (Etat{{E, {{"", "", ";.ini file"}}}}));
    EXPECT_TRUE(document.ordreSections.empty());
    EXPECT_EQ(document.getNombreSections(), 0u);
}

// A second load adds to the document: names are appended, lists replaced.
TEST(Chargement, secondChargementAjoute)
{
    DossierTemporaire dossier;
    FichierIni document(dossier.ecrire("un.ini", "[a]\nx=1\n[b]\ny=2\n"));
    ASSERT_TRUE(document.charger(dossier.ecrire("deux.ini", "[b]\nz=3\n")));
    // After the second load the order is {E,a,b} followed by {E,b}, and b's list is replaced by
    // z=3 while a keeps x=1.
    EXPECT_EQ(document.ordreSections, (std::vector<std::string>{E, "a", "b", E, "b"}));
    EXPECT_EQ(etat(document), (Etat{{E, {}}, {"a", {{"x", "1", ""}}}, {"b", {{"z", "3", ""}}}}));
}

// Sections long enough that their lists go to the map without a copy, some of
// them waiting for their place in name order: each keeps its own lines.
TEST(Chargement, longuesSections)
{
    auto lignes = [](const std::string &prefixe, int nombre) {
        std::string texte;
        for (int i = 0; i < nombre; ++i)
            texte += prefixe + std::to_string(i) + "=" + std::to_string(i) + "\n";
        return texte;
    };
    DossierTemporaire dossier;
    // "a" appears twice, so its z lines replace the 5000 a lines; c holds one line.
    FichierIni document(dossier.ecrire("longues.ini", "[b]\n" + lignes("b", 5000) + "[a]\n" + lignes("a", 5000)
                                                          + "[c]\nx=1\n[a]\n" + lignes("z", 4100)));
    EXPECT_EQ(document.ordreSections, (std::vector<std::string>{E, "b", "a", "c", "a"}));
    const Etat lu = etat(document);
    ASSERT_EQ(lu.size(), 4u);
    EXPECT_TRUE(lu.at(E).empty());
    EXPECT_EQ(lu.at("c"), (std::vector<Champs>{{"x", "1", ""}}));
    // Only the size and the first and last records are checked for each long section.
    for (const auto &[nom, prefixe, nombre] : {std::tuple{"b", "b", 5000}, std::tuple{"a", "z", 4100}}) {
        const std::vector<Champs> &section = lu.at(nom);
        ASSERT_EQ(section.size(), static_cast<std::size_t>(nombre)) << nom;
        EXPECT_EQ(section.front(), (Champs{std::string(prefixe) + "0", "0", ""})) << nom;
        EXPECT_EQ(section.back(), (Champs{prefixe + std::to_string(nombre - 1), std::to_string(nombre - 1), ""}))
            << nom;
    }
}

// Lines far longer than the reader's blocks, and many lines across block ends.
TEST(Chargement, lignesAuDelaDesBlocs)
{
    const int nombre = 300000;
    const std::string longue(3 << 20, 'a');
    std::string contenu;
    for (int i = 0; i < nombre; ++i)
        contenu += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    // The key is 2 MiB of spaces before '=', and the line reads back as a record with all three
    // fields empty; "fin=1" has no line feed.
    contenu += "long=" + longue + "\n[" + longue + "]\n" + std::string(2 << 20, ' ') + "=\nfin=1";

    DossierTemporaire dossier;
    FichierIni document(dossier.ecrire("gros.ini", contenu));
    ASSERT_EQ(document.ordreSections, (std::vector<std::string>{E, longue}));
    const std::vector<LigneIni> &entete = document.sections[E];
    // The extra record is long=, whose value keeps all 3 MiB.
    ASSERT_EQ(entete.size(), static_cast<std::size_t>(nombre + 1));
    for (int i = 0; i < nombre; ++i) {
        if (entete[i].cle != "k" + std::to_string(i) || entete[i].valeur != std::to_string(i))
            FAIL() << "line " << i << ": " << entete[i].cle << "=" << entete[i].valeur;
    }
    EXPECT_EQ(entete.back().valeur, longue);
    EXPECT_EQ(etat(document)[longue], (std::vector<Champs>{{"", "", ""}, {"fin", "1", ""}}));
}

}
