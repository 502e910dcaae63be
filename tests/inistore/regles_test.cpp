// The line rules of the format, each from its own table.
#include <cctype>
#include <cstdio>
#include <gtest/gtest.h>

#include "dossiertemporaire.h"
#include "fichierini.h"

namespace {

// A row's name spelled from the line it reads, in the letters and digits
// that test names allow: '[' reads "ouvre", a blank "b", a tab "t", and
// another sign its code in hexadecimal.
std::string nomDeLigne(const std::string &ligne)
{
    // An empty name would be refused as a test name, and nom.back() below would have no character
    // to read.
    if (ligne.empty())
        return "vide";
    std::string nom;
    for (const char c : ligne) {
        const unsigned char octet = static_cast<unsigned char>(c);
        // Only ASCII letters and digits pass, whatever the locale, so the name holds only
        // characters that test names accept.
        if (octet < 0x80 && std::isalnum(octet)) {
            nom += c;
            continue;
        }
        char code[4];
        // Four bytes hold 'x', two hex digits and the terminator; for example, byte 0x80 gives
        // "x80".
        std::snprintf(code, sizeof code, "x%02X", octet);
        const std::string mot = c == '[' ? "ouvre" : c == ']' ? "ferme" : c == '=' ? "egal"
                              : c == ';' ? "pv"    : c == ' ' ? "b"     : c == '\t' ? "t" : code;
        // A separator is added only when the name does not already end with one. Example: "[a]"
        // gives "ouvre_", then "ouvre_a", then "ouvre_a_ferme_", and the trailing underscore is
        // cut to give "ouvre_a_ferme".
        nom += (nom.empty() || nom.back() == '_' ? "" : "_") + mot + "_";
    }
    if (nom.back() == '_')
        nom.pop_back();
    return nom;
}

struct CasSection
{
    const char *ligne;
    const char *nom;
};

// The rows fix where the name is taken from brackets anywhere in the line, including unclosed ones
// and ones inside a comment or value. For example, "[a][b]" gives "ab", "[[a]]" gives "[a", and
// "[a" gives "a". A line with no name between or after brackets gives "".
const CasSection CAS_SECTION[] = {
    {"[GENERAL]", "GENERAL"}, {"[ GENERAL ]", " GENERAL "}, {" [x] ; c", "x"},
    {"[a][b]", "ab"},         {"[a]b[c]", "ac"},            {"[[a]]", "[a"},
    {"[a", "a"},              {"a[b", "b"},                 {"x=[1]", "1"},
    {"; see [note]", "note"}, {"[\tt ab]", "\tt ab"},       {"[]", ""},
    {"[", ""},                {"abc[", ""},                 {"[]x", ""},
    {"", ""},                 {"k=v", ""},
};

class RegleSection : public ::testing::TestWithParam<CasSection>
{
};

TEST_P(RegleSection, extraitLeNom)
{
    EXPECT_EQ(FichierIni::extraireNomSection(GetParam().ligne), GetParam().nom);
}

// Each row is named after its line, so two rows with the same line would give the same test name.
INSTANTIATE_TEST_SUITE_P(Table, RegleSection, ::testing::ValuesIn(CAS_SECTION),
                         [](const auto &info) { return nomDeLigne(info.param.ligne); });

struct CasEnregistrement
{
    const char *lue;
    const char *cle;
    const char *valeur;
    const char *commentaire;
    const char *ecrite;
};

// Blanks inside the key and value are dropped ("k e y" gives "key"), while a comment keeps
// everything after the first ';'. A record with two '=' sets no field, and a line without a key is
// written back as its comment alone. A save writes key, tab, '=', tab, value, then a tab and ';'
// only when a comment follows.
const CasEnregistrement CAS_ENREGISTREMENT[] = {
    {"", "", "", "", ""},
    {"   ", "", "", "", ""},
    {"key=value", "key", "value", "", "key\t=\tvalue"},
    {" k e y = v a l u e ", "key", "value", "", "key\t=\tvalue"},
    {"key = value ; note", "key", "value", " note", "key\t=\tvalue\t; note"},
    {"key=value;", "key", "value", "", "key\t=\tvalue"},
    {"key=", "key", "", "", "key\t=\t"},
    {"a=b;c=d", "a", "b", "c=d", "a\t=\tb\t;c=d"},
    {"k=v;;x", "k", "v", ";x", "k\t=\tv\t;;x"},
    {"k\t=\tv w", "k", "vw", "", "k\t=\tvw"},
    {"; note", "", "", " note", "; note"},
    {"  ; note", "", "", " note", "; note"},
    {";", "", "", "", ""},
    {"text;note", "", "", "note", ";note"},
    {"a;b=c=d", "", "", "b=c=d", ";b=c=d"},
    {"text", "", "", "", ""},
    {"a=b=c", "", "", "", ""},
    {"a=b=c;note", "", "", "", ""},
    {"=value", "", "", "", ""},
    {"=;note", "", "", "note", ";note"},
    {"=a=b", "=a", "b", "", "=a\t=\tb"},
    {" = v ; note", "", "v", " note", "; note"},
    {"key = hello world", "key", "helloworld", "", "key\t=\thelloworld"},
};

class RegleEnregistrement : public ::testing::TestWithParam<CasEnregistrement>
{
};

// Read from a file, written back by a save, and read again.
TEST_P(RegleEnregistrement, litEcritEtRelit)
{
    const CasEnregistrement &cas = GetParam();
    DossierTemporaire dossier;
    // The newline completes the row as one line. No row opens a section, so it is read as the only
    // line under SECTION_ENTETE.
    FichierIni document(dossier.ecrire("lue.ini", std::string(cas.lue) + "\n"));
    ASSERT_EQ(document.sections[SECTION_ENTETE].size(), 1u);
    const LigneIni ligne = document.sections[SECTION_ENTETE][0];
    EXPECT_EQ(champs(ligne), (Champs{cas.cle, cas.valeur, cas.commentaire}));

    const std::string ecrite = dossier.chemin("ecrite.ini");
    ASSERT_TRUE(document.sauvegarder(ecrite));
    EXPECT_EQ(lireFichier(ecrite), std::string(cas.ecrite) + "\n");

    FichierIni relu(ecrite);
    LigneIni attendue = ligne;
    // A line without a key keeps no value once saved (row " = v ; note"), so the line read again
    // has an empty value.
    if (attendue.cle.empty())
        attendue.valeur.clear();
    ASSERT_EQ(relu.sections[SECTION_ENTETE].size(), 1u);
    EXPECT_EQ(champs(relu.sections[SECTION_ENTETE][0]), champs(attendue));
}

INSTANTIATE_TEST_SUITE_P(Table, RegleEnregistrement, ::testing::ValuesIn(CAS_ENREGISTREMENT),
                         [](const auto &info) { return nomDeLigne(info.param.lue); });

TEST(RegleEnregistrement, champNonAssigneGardeSonContenu)
{
    // analyserLigne overwrites only the fields the text sets: "a=b=c" sets none, and "; autre"
    // sets only the comment.
    LigneIni ligne{"k", "v", "c"};
    FichierIni::analyserLigne(ligne, "a=b=c");
    EXPECT_EQ(champs(ligne), (Champs{"k", "v", "c"}));
    FichierIni::analyserLigne(ligne, "; autre");
    EXPECT_EQ(champs(ligne), (Champs{"k", "v", " autre"}));
}

TEST(SupprimerCaractere, retireToutesLesOccurrences)
{
    const std::pair<std::string, std::string> cas[] = {
        {"", ""}, {"   ", ""}, {"a b  c ", "abc"}, {"\t a\t", "\ta\t"}, {"abc", "abc"}};
    for (const auto &[avant, apres] : cas) {
        std::string texte = avant;
        FichierIni::supprimerCaractere(texte, ' ');
        EXPECT_EQ(texte, apres) << "'" << avant << "'";
    }
}

struct CasInverse
{
    std::string tampon;
    std::string texte;
    bool resultat;
};

class ComparerInverse : public ::testing::TestWithParam<CasInverse>
{
};

TEST_P(ComparerInverse, suitLaTable)
{
    const CasInverse &cas = GetParam();
    // The length is passed as a 32-bit count of the buffer's bytes.
    EXPECT_EQ(comparerInverse(cas.tampon.data(), static_cast<std::uint32_t>(cas.tampon.size()),
                              cas.texte),
              cas.resultat);
}

// Each row pairs a buffer with a text and the expected answer. The 0x80 rows fix how a byte above
// 0x7F compares with 'a' in both orders, and an empty text gives false.
INSTANTIATE_TEST_SUITE_P(Table, ComparerInverse,
                         ::testing::Values(CasInverse{"cba", "abc", true},
                                           CasInverse{"cbb", "abc", true},
                                           CasInverse{"cb0", "abc", false},
                                           CasInverse{"cbab", "abc", true},
                                           CasInverse{"c", "abc", false},
                                           CasInverse{"cc", "acc", true},
                                           CasInverse{"y", "x", true},
                                           CasInverse{"x", "y", false},
                                           CasInverse{"\x80", "a", false},
                                           CasInverse{"a", "\x80", true},
                                           CasInverse{"abc", "", false}),
                         [](const auto &info) {
                             // The two names are joined, so "x" against "y" is named "x_contre_y".
                             return nomDeLigne(info.param.tampon) + "_contre_" + nomDeLigne(info.param.texte);
                         });

TEST(ComparerInverse, tamponVideNeLitRien)
{
    // A null buffer of length zero must give false without reading anything.
    EXPECT_FALSE(comparerInverse(nullptr, 0, "abc"));
}

}
