// Files in a sticky folder that others may write: another user may have put
// one at the name we save to, to read what we write there. Saved only where
// the kernel's protection of such folders would open them.
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dossiertemporaire.h"
#include "fichierini.h"
#include "processusenfant.h"

namespace {

// The text every shared file starts with, so an inventory entry that a refused save leaves alone
// still holds it.
const char *const ANCIEN = "[ancien]\n";

enum class Proprietaire { sauveur, proprietaireDuDossier, autre };

// One case: who saves, who already owns partage/f.ini, the mode of partage, and whether the save
// must go through; the test gives the folder to uid 4242 and another owner uid 4343.
struct CasFichierPartage
{
    const char *nom;
    mode_t modeDossier; // its group is nobody's
    Qui sauveur;
    Proprietaire proprietaire; // of the file, mode 0666
    bool sauve;
};

// A file of another owner is refused in every sticky folder that others or its group may write,
// for root and nobody alike; the saver's own file and the folder owner's are saved, as is any file
// where the sticky bit is missing or only the owner may write.
const CasFichierPartage CAS_FICHIERS_PARTAGES[] = {
    {"rootSurLeFichierDUnAutre", 01777, Qui::root, Proprietaire::autre, false},
    {"rootSurSonFichier", 01777, Qui::root, Proprietaire::sauveur, true},
    {"rootSurLeFichierDuProprietaire", 01777, Qui::root, Proprietaire::proprietaireDuDossier, true},
    {"nobodySurLeFichierDUnAutre", 01777, Qui::nobody, Proprietaire::autre, false},
    {"nobodySurSonFichier", 01777, Qui::nobody, Proprietaire::sauveur, true},
    {"nobodySurLeFichierDuProprietaire", 01777, Qui::nobody, Proprietaire::proprietaireDuDossier, true},
    {"groupeRootSurLeFichierDUnAutre", 01770, Qui::root, Proprietaire::autre, false},
    {"groupeNobodySurLeFichierDUnAutre", 01770, Qui::nobody, Proprietaire::autre, false},
    {"groupeNobodySurSonFichier", 01770, Qui::nobody, Proprietaire::sauveur, true},
    {"groupeNobodySurLeFichierDuProprietaire", 01770, Qui::nobody, Proprietaire::proprietaireDuDossier, true},
    {"sansBitCollant", 0777, Qui::nobody, Proprietaire::autre, true},
    {"collantFerme", 01755, Qui::root, Proprietaire::autre, true},
};

// What the inventory compares for each name: text, owner uid and permission bits, with the file
// type bits masked off by 07777.
struct Entree
{
    std::string texte;
    uid_t proprietaire;
    mode_t mode;
    bool operator==(const Entree &autre) const
    {
        return texte == autre.texte && proprietaire == autre.proprietaire && mode == autre.mode;
    }
};

// The mode is printed in octal so a failed EXPECT_EQ shows modes like 666, and std::dec puts the
// stream's base back afterwards.
std::ostream &operator<<(std::ostream &flux, const Entree &entree)
{
    return flux << entree.texte << " (uid " << entree.proprietaire << ", mode " << std::oct << entree.mode
                << std::dec << ")";
}

// Lists only the entries of partage, using lstat so a link would be reported as itself; a failed
// lstat is recorded as a test failure but the entry is still added.
std::map<std::string, Entree> inventaire(const DossierTemporaire &dossier)
{
    std::map<std::string, Entree> resultat;
    for (const std::string &nom : dossier.noms("partage")) {
        const std::string chemin = dossier.chemin("partage/" + nom);
        struct stat etat{};
        EXPECT_EQ(lstat(chemin.c_str(), &etat), 0) << chemin;
        resultat[nom] = Entree{lireFichier(chemin), etat.st_uid, etat.st_mode & 07777};
    }
    return resultat;
}

class FichiersPartages : public ::testing::TestWithParam<CasFichierPartage>
{
};

TEST_P(FichiersPartages, ouvertsCommeLeNoyauLesOuvrirait)
{
    const CasFichierPartage &cas = GetParam();
    uid_t uidNobody = 0;
    gid_t gidNobody = 0;
    if (geteuid() != 0 || !utilisateurSansPrivileges(uidNobody, gidNobody))
        GTEST_SKIP() << "giving files to other users needs root and a user nobody";
    const uid_t proprietaireDuDossier = 4242;
    const uid_t uidSauveur = cas.sauveur == Qui::root ? 0 : uidNobody;
    // For example autre gives uid 4343, which is neither the saver nor the folder's owner 4242,
    // the case the sticky rule is about.
    const uid_t uidFichier = cas.proprietaire == Proprietaire::sauveur ? uidSauveur
        : cas.proprietaire == Proprietaire::autre                      ? 4343
                                                                       : proprietaireDuDossier;

    DossierTemporaire dossier;
    // The temporary folder is opened to 0755 so a saver running as nobody can pass through it to
    // partage.
    ASSERT_EQ(chmod(dossier.chemin("").c_str(), 0755), 0);
    FichierIni document(dossier.ecrire("source.ini", "[a]\nk=v\n"));
    const std::string partage = dossier.chemin("partage");
    ASSERT_EQ(mkdir(partage.c_str(), 0700), 0);
    const std::string nom = dossier.ecrire("partage/f.ini", ANCIEN);
    // The owner first, then mode 0666, so permissions alone would let any saver open the file and
    // only the sticky rule can refuse it.
    ASSERT_EQ(chown(nom.c_str(), uidFichier, gidNobody), 0);
    ASSERT_EQ(chmod(nom.c_str(), 0666), 0);
    // The folder goes to 4242 with nobody's group, so neither saver owns it; the case's mode is
    // applied after the chown.
    ASSERT_EQ(chown(partage.c_str(), proprietaireDuDossier, gidNobody), 0);
    ASSERT_EQ(chmod(partage.c_str(), cas.modeDossier), 0);
    // Snapshot before the save; the expected state differs from it only in the text of f.ini, and
    // only when the case saves.
    std::map<std::string, Entree> attendu = inventaire(dossier);

    auto sauver = [&] { return document.sauvegarder(nom); };
    // The save runs as the case's saver; impossible means the child could not switch users, which
    // stops the test instead of counting as a refusal.
    const Reponse reponse = enTantQue(cas.sauveur, sauver);
    ASSERT_NE(reponse, Reponse::impossible) << "the child could not become nobody";
    EXPECT_EQ(reponse, cas.sauve ? Reponse::vrai : Reponse::faux);
    if (cas.sauve)
        attendu["f.ini"].texte = "[a]\nk\t=\tv\n";
    EXPECT_EQ(inventaire(dossier), attendu);
}

INSTANTIATE_TEST_SUITE_P(Table, FichiersPartages, ::testing::ValuesIn(CAS_FICHIERS_PARTAGES),
                         [](const auto &info) { return std::string(info.param.nom); });

}
