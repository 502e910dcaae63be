// Lookups by section and key, their "ERROR" answer and the error flag.
#include <gtest/gtest.h>

#include "dossiertemporaire.h"
#include "fichierini.h"

namespace {

class Recherche : public ::testing::Test
{
protected:
    // The first line comes before any section, so it lands under SECTION_ENTETE. The key "double"
    // is given twice to check that the first one answers. The value of "etat" is the same text as
    // the error answer.
    Recherche()
        : document(dossier.ecrire("update.ini",
                                  "h = 1\n"
                                  "[GENERAL]\n"
                                  "site_maj = http://example.org/maj.txt ; version\n"
                                  "site_up=http://example.org/up.zip\n"
                                  "vide=\n"
                                  "double=premier\n"
                                  "double=second\n"
                                  "etat=ERROR\n"))
    {
    }

    // dossier is declared first, so it is built before document's initializer calls
    // dossier.ecrire.
    DossierTemporaire dossier;
    FichierIni document;
};

// A failed getLigne fills all three fields with the error text.
const Champs ECHEC{TEXTE_ERREUR, TEXTE_ERREUR, TEXTE_ERREUR};

TEST_F(Recherche, trouveLaPremiereLigneDeLaCle)
{
    EXPECT_EQ(document.getValeur("GENERAL", "site_maj"), "http://example.org/maj.txt");
    EXPECT_FALSE(document.erreur);
    // The comment keeps the blank that follows ';'.
    EXPECT_EQ(champs(document.getLigne("GENERAL", "site_maj")),
              (Champs{"site_maj", "http://example.org/maj.txt", " version"}));
    EXPECT_EQ(document.getCommentaire("GENERAL", "site_up"), "");
    EXPECT_EQ(document.getValeur("GENERAL", "double"), "premier");
    EXPECT_EQ(document.getValeur(SECTION_ENTETE, "h"), "1");

    // Stored text equal to the error answer: only the flag tells them apart.
    EXPECT_EQ(document.getValeur("GENERAL", "etat"), TEXTE_ERREUR);
    EXPECT_FALSE(document.erreur);

    EXPECT_EQ(document.getValeur("GENERAL", "vide"), "");
    EXPECT_FALSE(document.erreur);
}

TEST_F(Recherche, copieRendueSansLienAvecLeDocument)
{
    // getLigne returns a copy, so editing it leaves the document unchanged.
    LigneIni ligne = document.getLigne("GENERAL", "site_up");
    ligne.valeur = "autre";
    EXPECT_EQ(document.getValeur("GENERAL", "site_up"), "http://example.org/up.zip");
}

TEST_F(Recherche, sansResultatDansUneSectionExistante)
{
    // Lookups are exact: case and leading blanks matter, and an empty key or section name fails.
    const std::pair<std::string, std::string> cas[] = {
        {"GENERAL", "SITE_MAJ"}, {"GENERAL", " site_maj"}, {"GENERAL", "absente"},
        {"GENERAL", ""},         {"", "site_maj"},         {SECTION_ENTETE, ""},
    };
    const Etat avant = etat(document);
    for (const auto &[section, cle] : cas) {
        SCOPED_TRACE("'" + section + "' '" + cle + "'");
        EXPECT_EQ(champs(document.getLigne(section, cle)), ECHEC);
        EXPECT_TRUE(document.erreur);
        EXPECT_EQ(document.getCommentaire(section, cle), TEXTE_ERREUR);
        // A failed lookup in a section that exists leaves the document's state unchanged.
        EXPECT_EQ(etat(document), avant);
    }
}

TEST_F(Recherche, sectionAbsenteAjouteUneEntreeVide)
{
    const std::size_t nombre = document.getNombreSections();
    // Section names are case-sensitive, so "general" is missing. The lookup then creates an empty
    // entry, yet the section count stays the same and ajouterSection refuses the name.
    EXPECT_EQ(document.getValeur("general", "site_maj"), TEXTE_ERREUR);
    EXPECT_TRUE(document.erreur);
    ASSERT_EQ(document.sections.count("general"), 1u);
    EXPECT_TRUE(document.sections["general"].empty());
    EXPECT_EQ(document.getNombreSections(), nombre);
    EXPECT_FALSE(document.ajouterSection("general", 1));

    // Empty section name or key: no entry.
    document.getLigne("absente", "");
    EXPECT_EQ(document.sections.count("absente"), 0u);
}

TEST_F(Recherche, echecPuisSuccesEffaceLeDrapeau)
{
    // The flag reflects only the last lookup, so a later success clears it.
    document.getValeur("GENERAL", "absente");
    ASSERT_TRUE(document.erreur);
    document.getValeur("GENERAL", "site_up");
    EXPECT_FALSE(document.erreur);
}

TEST_F(Recherche, ligneInsereeRepondAvantLesAutres)
{
    // The inserted line goes before the existing lines with the same key, so it answers first.
    ASSERT_TRUE(document.insererLigne("GENERAL", LigneIni{"double", "troisieme", ""}));
    EXPECT_EQ(document.getValeur("GENERAL", "double"), "troisieme");
}

}
