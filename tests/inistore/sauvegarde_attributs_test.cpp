// A save leaves the file's access control list and extended attributes as
// they were, and a new file gets what the folder's default ACL gives a plain
// create.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dossiertemporaire.h"
#include "fichierini.h"
#include "processusenfant.h"

namespace {

const char *const SOURCE = "[a]\nk=v\n";
const char *const ECRIT = "[a]\nk\t=\tv\n";
const char *const ACL = "system.posix_acl_access";

// The raw value of an attribute, "(none)" when the file has none.
std::string attribut(const std::string &chemin, const char *nom)
{
    std::string valeur(4096, '\0');
    const ssize_t taille = getxattr(chemin.c_str(), nom, valeur.data(), valeur.size());
    if (taille < 0)
        return errno == ENODATA ? "(none)" : "(unreadable)";
    valeur.resize(static_cast<std::size_t>(taille));
    return valeur;
}

mode_t droits(const std::string &chemin)
{
    struct stat etat{};
    EXPECT_EQ(stat(chemin.c_str(), &etat), 0) << chemin;
    return etat.st_mode & 07777;
}

bool executer(const std::string &commande)
{
    return std::system((commande + " >/dev/null 2>&1").c_str()) == 0;
}

// The saver, and the owner of the folder and of the file saved over.
enum class Qui { root, nobody };

struct CasAttributs
{
    const char *nom;
    Qui sauveur;
    Qui proprietaire;
};

const CasAttributs CAS_ATTRIBUTS[] = {
    {"rootSurSonFichier", Qui::root, Qui::root},
    {"rootSurLeFichierDeNobody", Qui::root, Qui::nobody},
    {"nobodySurSonFichier", Qui::nobody, Qui::nobody},
};

// Runs sauver as the saver: here for root, in a child for nobody.
Reponse commeSauveur(Qui sauveur, const std::function<bool()> &sauver)
{
    if (sauveur == Qui::root)
        return sauver() ? Reponse::vrai : Reponse::faux;
    return enTantQueNobody(sauver);
}

// A folder d of the owner's, in a fresh folder, with root as the one who
// prepares the files.
class DossierDe
{
public:
    explicit DossierDe(Qui proprietaire)
    {
        if (geteuid() != 0 || !utilisateurSansPrivileges(uidNobody, gidNobody)) {
            raison = "giving files to other users needs root and a user nobody";
            return;
        }
        chmod(dossier.chemin("").c_str(), 0755);
        mkdir(sous.c_str(), 0755);
        uid = proprietaire == Qui::root ? 0 : uidNobody;
        gid = proprietaire == Qui::root ? 0 : gidNobody;
        if (chown(sous.c_str(), uid, gid) != 0)
            raison = "the folder could not be given to its owner";
    }

    std::string raison; // why the test cannot run; empty when it can
    uid_t uidNobody = 0;
    gid_t gidNobody = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    DossierTemporaire dossier;
    const std::string sous = dossier.chemin("d");
};

class Attributs : public ::testing::TestWithParam<CasAttributs>
{
};

// Another user may write through the ACL and the group may not; the
// attribute is one a camera or a sync tool would keep.
TEST_P(Attributs, aclEtAttributsGardes)
{
    const CasAttributs &cas = GetParam();
    DossierDe fixture(cas.proprietaire);
    if (!fixture.raison.empty())
        GTEST_SKIP() << fixture.raison;
    DossierTemporaire &dossier = fixture.dossier;
    FichierIni document(dossier.ecrire("source.ini", SOURCE));
    const std::string nom = dossier.ecrire("d/f.ini", "[ancien]\n");
    ASSERT_EQ(chown(nom.c_str(), fixture.uid, fixture.gid), 0);
    ASSERT_EQ(chmod(nom.c_str(), 0600), 0);
    if (!executer("setfacl -m u:4242:rw-,g::---,m::rw- '" + nom + "'")
        || !executer("setfattr -n user.origin -v psp '" + nom + "'"))
        GTEST_SKIP() << "setfacl or setfattr is missing, or this file system keeps no ACL or user attribute";
    const std::string acl = attribut(nom, ACL);
    const mode_t mode = droits(nom);
    ASSERT_EQ(mode, 0660u) << "the group bits show the ACL's mask";

    const Reponse reponse = commeSauveur(cas.sauveur, [&] { return document.sauvegarder(nom); });
    ASSERT_NE(reponse, Reponse::impossible) << "the child could not become nobody";
    EXPECT_EQ(reponse, Reponse::vrai);
    EXPECT_EQ(lireFichier(nom), ECRIT);
    EXPECT_EQ(attribut(nom, ACL), acl);
    EXPECT_EQ(attribut(nom, "user.origin"), "psp");
    EXPECT_EQ(droits(nom), mode);
    EXPECT_EQ(dossier.noms("d"), (std::set<std::string>{"f.ini"}));
}

INSTANTIATE_TEST_SUITE_P(Table, Attributs, ::testing::ValuesIn(CAS_ATTRIBUTS),
                         [](const auto &info) { return std::string(info.param.nom); });

class AclParDefaut : public ::testing::TestWithParam<Qui>
{
};

// The same ACL and mode as a file that a shell's ">" creates beside it.
TEST_P(AclParDefaut, nouveauFichierCommeUneCreationSimple)
{
    DossierDe fixture(GetParam());
    if (!fixture.raison.empty())
        GTEST_SKIP() << fixture.raison;
    FichierIni document(fixture.dossier.ecrire("source.ini", SOURCE));
    if (!executer("setfacl -d -m u:4242:rw,g::rw,o::r,m::rw '" + fixture.sous + "'"))
        GTEST_SKIP() << "setfacl is missing, or this file system keeps no ACL";
    const std::string nom = fixture.sous + "/f.ini";
    const std::string temoin = fixture.sous + "/shell.ini";

    const Reponse reponse = commeSauveur(GetParam(), [&] {
        const int fd = open(temoin.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        return fd >= 0 && close(fd) == 0 && document.sauvegarder(nom);
    });
    ASSERT_NE(reponse, Reponse::impossible) << "the child could not become nobody";
    EXPECT_EQ(reponse, Reponse::vrai);
    EXPECT_EQ(lireFichier(nom), ECRIT);
    ASSERT_NE(attribut(temoin, ACL), "(none)");
    EXPECT_EQ(attribut(nom, ACL), attribut(temoin, ACL));
    EXPECT_EQ(droits(nom), droits(temoin));
}

INSTANTIATE_TEST_SUITE_P(Table, AclParDefaut, ::testing::Values(Qui::root, Qui::nobody),
                         [](const auto &info) { return std::string(info.param == Qui::root ? "root" : "nobody"); });

}
