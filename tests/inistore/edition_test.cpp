// Editing: true/false answers and their effect on the map and the order list.
#include <functional>

#include <gtest/gtest.h>

#include "dossiertemporaire.h"
#include "fichierini.h"

namespace {

const std::string E = SECTION_ENTETE;
using Ordre = std::vector<std::string>;

class Edition : public ::testing::Test
{
protected:
    // The file loads with order {E,a,b}; a holds a blank line, two x keys and a comment.
    Edition()
        : document(dossier.ecrire("f.ini", "; tete\n[a]\n\nx=1\nx=2\n;c\n[b]\ny=2\n"))
    {
    }

    // Saves to a separate file and answers its bytes, so each test can check the written form:
    // key, tab, '=', tab, value.
    std::string sauve()
    {
        const std::string nom = dossier.chemin("sauve.ini");
        EXPECT_TRUE(document.sauvegarder(nom));
        return lireFichier(nom);
    }

    DossierTemporaire dossier;
    FichierIni document;
};

// A refused edit leaves the document exactly as it was.
TEST_F(Edition, refusLaisseLeDocumentIntact)
{
    // After these two calls, b is in the map but not in the order list, and ajoutee is in the map
    // only, so the refusals below cover both cases.
    document.supprimerSection("b");
    document.getValeur("ajoutee", "k");
    // With order {E,a}, ajouterSection accepts positions 1 and 2 only, so 0 and 3 are refused. A
    // name already in the map is refused even when it is missing from the order list.
    const std::pair<const char *, std::function<bool(FichierIni &)>> refus[] = {
        {"insererLigne absente", [](FichierIni &d) { return d.insererLigne("z", LigneIni{"k", "v", ""}); }},
        {"ajouterCommentaire absente", [](FichierIni &d) { return d.ajouterCommentaire("z", "c"); }},
        {"setCommentaire absente", [](FichierIni &d) { return d.setCommentaire("z", "x", "c"); }},
        {"setCommentaire cle absente", [](FichierIni &d) { return d.setCommentaire("a", "y", "c"); }},
        {"ajouterSection 0", [](FichierIni &d) { return d.ajouterSection("n", 0); }},
        {"ajouterSection trop loin", [](FichierIni &d) { return d.ajouterSection("n", 3); }},
        {"ajouterSection existante", [](FichierIni &d) { return d.ajouterSection("a", 1); }},
        {"ajouterSection retiree", [](FichierIni &d) { return d.ajouterSection("b", 1); }},
        {"ajouterSection vue par recherche", [](FichierIni &d) { return d.ajouterSection("ajoutee", 1); }},
        {"supprimerCle cle vide", [](FichierIni &d) { return d.supprimerCle("a", ""); }},
        {"supprimerCle absente", [](FichierIni &d) { return d.supprimerCle("z", "x"); }},
        {"supprimerSection absente", [](FichierIni &d) { return d.supprimerSection("z"); }},
    };
    for (const auto &[nom, operation] : refus) {
        SCOPED_TRACE(nom);
        const Etat avant = etat(document);
        const Ordre ordreAvant = document.ordreSections;
        EXPECT_FALSE(operation(document));
        EXPECT_EQ(etat(document), avant);
        EXPECT_EQ(document.ordreSections, ordreAvant);
    }
}

TEST_F(Edition, insererEtCommenterPlacentEnTete)
{
    // Each insertion goes to the front of its section, so b ends up as y=3, a blank line, ;premier
    // and then y=2.
    ASSERT_TRUE(document.insererLigne(E, LigneIni{"k", "v", ""}));
    ASSERT_TRUE(document.ajouterCommentaire("b", "premier"));
    ASSERT_TRUE(document.ajouterCommentaire("b", ""));
    ASSERT_TRUE(document.insererLigne("b", LigneIni{"y", "3", ""}));
    EXPECT_EQ(sauve(), "k\t=\tv\n; tete\n[a]\n\nx\t=\t1\nx\t=\t2\n;c\n"
                       "[b]\ny\t=\t3\n\n;premier\ny\t=\t2\n");
    EXPECT_EQ(document.getValeur("b", "y"), "3");
}

TEST_F(Edition, setCommentaireChangeLaPremiereLigneTrouvee)
{
    ASSERT_TRUE(document.setCommentaire("a", "x", "note"));
    // An empty key finds the first blank or comment line, which then saves as a comment.
    ASSERT_TRUE(document.setCommentaire("a", "", "vide"));
    EXPECT_EQ(etat(document)["a"],
              (std::vector<Champs>{{"", "", "vide"}, {"x", "1", "note"}, {"x", "2", ""}, {"", "", "c"}}));
    EXPECT_EQ(sauve(), "; tete\n[a]\n;vide\nx\t=\t1\t;note\nx\t=\t2\n;c\n[b]\ny\t=\t2\n");
}

TEST_F(Edition, ajouterSectionAuxPositionsAdmises)
{
    ASSERT_EQ(document.getNombreSections(), 3u);
    // Positions count in the order list: 3 is the end, 1 follows E, and "" then goes in at 2,
    // saved as "[]".
    EXPECT_TRUE(document.ajouterSection("fin", 3));
    EXPECT_TRUE(document.ajouterSection("debut", 1));
    EXPECT_TRUE(document.ajouterSection("", 2));
    EXPECT_EQ(document.ordreSections, (Ordre{E, "debut", "", "a", "b", "fin"}));
    EXPECT_TRUE(document.sections.at("fin").empty());
    EXPECT_EQ(sauve(), "; tete\n[debut]\n[]\n[a]\n\nx\t=\t1\nx\t=\t2\n;c\n[b]\ny\t=\t2\n[fin]\n");
}

// A default-built document has an empty order list, so every position is refused and the map is
// unchanged.
TEST(EditionSansOrdre, ajouterSectionToujoursRefusee)
{
    FichierIni document;
    for (unsigned int position : {0u, 1u, 2u})
        EXPECT_FALSE(document.ajouterSection("n", position)) << position;
    EXPECT_TRUE(document.toujoursVrai());
    EXPECT_EQ(etat(document), (Etat{{E, {{"", "", ";.ini file"}}}}));
}

TEST_F(Edition, supprimerCleRetireSeulementLaPremiere)
{
    // A missing key in an existing section still answers true and changes nothing.
    EXPECT_TRUE(document.supprimerCle("a", "absente"));
    EXPECT_TRUE(document.supprimerCle("a", "x"));
    EXPECT_EQ(document.getValeur("a", "x"), "2");
    EXPECT_EQ(etat(document)["a"], (std::vector<Champs>{{"", "", ""}, {"x", "2", ""}, {"", "", "c"}}));
}

TEST_F(Edition, supprimerSectionGardeSesLignes)
{
    // With a listed twice, supprimerSection removes every occurrence from the order list but keeps
    // its lines, so lookups and setCommentaire still find them, and a second removal still answers
    // true.
    document.ordreSections.push_back("a");
    ASSERT_EQ(document.getNombreSections(), 4u);
    EXPECT_TRUE(document.supprimerSection("a"));
    EXPECT_EQ(document.ordreSections, (Ordre{E, "b"}));
    EXPECT_EQ(document.getValeur("a", "x"), "1");
    EXPECT_TRUE(document.setCommentaire("a", "x", "encore"));
    EXPECT_TRUE(document.supprimerSection("a"));

    // The save follows the order list, so with E removed the header comment is not written.
    EXPECT_TRUE(document.supprimerSection(E));
    EXPECT_EQ(document.ordreSections, (Ordre{"b"}));
    EXPECT_EQ(sauve(), "[b]\ny\t=\t2\n");
}

// A section that is only in the map answers true, and both the order list and the map stay
// unchanged.
TEST_F(Edition, supprimerSectionVueParRechercheNeChangeRien)
{
    document.getValeur("ajoutee", "k");
    const Ordre avant = document.ordreSections;
    EXPECT_TRUE(document.supprimerSection("ajoutee"));
    EXPECT_EQ(document.ordreSections, avant);
    EXPECT_EQ(document.sections.count("ajoutee"), 1u);
}

}
