// Memory sticks and SD cards are FAT or exFAT, which keep no owner or mode of
// their own: a save works there wherever a plain write works.
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "dossiertemporaire.h"
#include "fichierini.h"
#include "processusenfant.h"
#include "volumefuse.h"

namespace {

struct CasVolume
{
    const char *nom;
    VolumeFuse::Systeme systeme;
    const char *ancien; // the file saved over; null for a new file
    Qui sauveur;
};

const CasVolume CAS_VOLUMES[] = {
    {"fatNouveau", VolumeFuse::Systeme::fat, nullptr, Qui::root},
    {"fatSurPlusCourt", VolumeFuse::Systeme::fat, "[a]\n", Qui::root},
    {"fatSurPlusLong", VolumeFuse::Systeme::fat, "[ancien]\ncle = une valeur longue\n", Qui::root},
    {"exfatNouveau", VolumeFuse::Systeme::exfat, nullptr, Qui::root},
    {"exfatSurPlusCourt", VolumeFuse::Systeme::exfat, "[a]\n", Qui::root},
    {"exfatSurPlusLong", VolumeFuse::Systeme::exfat, "[ancien]\ncle = une valeur longue\n", Qui::root},
    // The files there are root's, and open to all: nobody's chmod is refused.
    {"exfatNobodyNouveau", VolumeFuse::Systeme::exfat, nullptr, Qui::nobody},
    {"exfatNobodySurPlusLong", VolumeFuse::Systeme::exfat, "[ancien]\ncle = une valeur longue\n", Qui::nobody},
};

class Volumes : public ::testing::TestWithParam<CasVolume>
{
};

TEST_P(Volumes, sauvegardeCommeUneEcritureSimple)
{
    const CasVolume &cas = GetParam();
    DossierTemporaire dossier;
    chmod(dossier.chemin("").c_str(), 0755);
    FichierIni document(dossier.ecrire("source.ini", "[a]\nk=v\n"));
    VolumeFuse volume(cas.systeme, dossier.chemin("image"), dossier.chemin("cle"));
    if (!volume.raison().empty())
        GTEST_SKIP() << volume.raison();
    if (cas.ancien)
        dossier.ecrire("cle/f.ini", cas.ancien);

    auto sauver = [&] { return document.sauvegarder(dossier.chemin("cle/f.ini")); };
    const Reponse reponse = enTantQue(cas.sauveur, sauver);
    ASSERT_NE(reponse, Reponse::impossible) << "the child could not become nobody";
    EXPECT_EQ(reponse, Reponse::vrai);
    EXPECT_EQ(lireFichier(dossier.chemin("cle/f.ini")), "[a]\nk\t=\tv\n");
    EXPECT_EQ(dossier.noms("cle"), (std::set<std::string>{"f.ini"}));
}

INSTANTIATE_TEST_SUITE_P(Table, Volumes, ::testing::ValuesIn(CAS_VOLUMES),
                         [](const auto &info) { return std::string(info.param.nom); });

}
