// Files that interrupted saves left in the folder never stop a later save,
// which leaves them as they are.
#include <string>

#include <gtest/gtest.h>

#include "dossiertemporaire.h"
#include "fichierini.h"
#include "processusenfant.h"

namespace {

TEST(Restes, nEmpechentPasDeSauvegarder)
{
    DossierTemporaire dossier;
    FichierIni document(dossier.ecrire("source.ini", "[a]\nk=v\n"));
    const std::string nom = dossier.ecrire("f.ini", "[ancien]\n");
    // Every name that earlier versions tried in turn is taken.
    for (int i = 0; i < 100; ++i)
        dossier.ecrire(".fichierini" + std::to_string(i) + ".tmp", "reste");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(interrompreALaPremiereEcriture([&] { document.sauvegarder(nom); }));
    const std::set<std::string> restes = dossier.noms();
    ASSERT_EQ(restes.size(), 2u + 100u + 3u);
    ASSERT_EQ(lireFichier(nom), "[ancien]\n");

    ASSERT_TRUE(document.sauvegarder(nom));
    EXPECT_EQ(lireFichier(nom), "[a]\nk\t=\tv\n");
    EXPECT_EQ(dossier.noms(), restes);
    EXPECT_EQ(lireFichier(dossier.chemin(".fichierini42.tmp")), "reste");
}

}
