// A save leaves the file's access control list and extended attributes as
// they were, and a new file gets what the folder's default ACL gives a plain
// create.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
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

// Every attribute of the file, its ACL included, by name, as root sees them.
std::map<std::string, std::string> attributs(const std::string &chemin)
{
    std::string noms(4096, '\0');
    const ssize_t taille = listxattr(chemin.c_str(), noms.data(), noms.size());
    EXPECT_GE(taille, 0) << chemin;
    std::map<std::string, std::string> resultat;
    for (std::size_t debut = 0; taille > 0 && debut < static_cast<std::size_t>(taille);) {
        const std::string nom = noms.c_str() + debut;
        resultat[nom] = attribut(chemin, nom.c_str());
        debut += nom.size() + 1;
    }
    return resultat;
}

struct Etat
{
    mode_t mode;
    ino_t inode;
};

Etat etatDe(const std::string &chemin)
{
    struct stat etat{};
    EXPECT_EQ(stat(chemin.c_str(), &etat), 0) << chemin;
    return {etat.st_mode & 07777, etat.st_ino};
}

// The command in a shell where $F names the file and $D its folder.
bool executer(const std::string &commande, const std::string &fichier = "", const std::string &dossier = "")
{
    const std::string texte = "F='" + fichier + "' D='" + dossier + "'; " + commande + " >/dev/null 2>&1";
    return std::system(texte.c_str()) == 0;
}

// A folder d of the owner's, in a fresh folder, with root as the one who
// prepares the files.
class DossierDe
{
public:
    explicit DossierDe(Qui proprietaire)
    {
        uid_t uidNobody = 0;
        gid_t gidNobody = 0;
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
    uid_t uid = 0;
    gid_t gid = 0;
    DossierTemporaire dossier;
    const std::string sous = dossier.chemin("d");
};

// Another user may write through the ACL and the group may not; the
// attribute is one a camera or a sync tool would keep.
const char *const ACL_ET_ATTRIBUT = "setfacl -m u:4242:rw-,g::---,m::rw- \"$F\" && setfattr -n user.origin -v psp \"$F\"";

struct CasAttributs
{
    const char *nom;
    Qui sauveur;
    Qui proprietaire;
    const char *preparation; // as root, on the file f.ini ($F) of mode 0600 and its folder ($D)
    bool remplace;           // by a new file, rather than written in place
};

const CasAttributs CAS_ATTRIBUTS[] = {
    {"rootSurSonFichier", Qui::root, Qui::root, ACL_ET_ATTRIBUT, true},
    {"rootSurLeFichierDeNobody", Qui::root, Qui::nobody, ACL_ET_ATTRIBUT, true},
    {"nobodySurSonFichier", Qui::nobody, Qui::nobody, ACL_ET_ATTRIBUT, true},
    // The new file gets the folder's default ACL, which the file had not.
    {"sansACLSousUneACLParDefaut", Qui::root, Qui::root, "setfacl -d -m u:4242:rw,g::rw,o::r,m::rw \"$D\"", true},
    // Only root may set a security.* attribute: nobody writes in place.
    {"attributQueLeSauveurNePeutDonner", Qui::nobody, Qui::nobody, "setfattr -n security.quorvel -v psp \"$F\"", false},
};

class Attributs : public ::testing::TestWithParam<CasAttributs>
{
};

TEST_P(Attributs, memeACLMemesAttributs)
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
    if (!executer(cas.preparation, nom, fixture.sous))
        GTEST_SKIP() << "setfacl or setfattr is missing, or this file system keeps no ACL or such attribute";
    const std::map<std::string, std::string> avant = attributs(nom);
    const Etat etat = etatDe(nom);

    const Reponse reponse = enTantQue(cas.sauveur, [&] { return document.sauvegarder(nom); });
    ASSERT_NE(reponse, Reponse::impossible) << "the child could not become nobody";
    EXPECT_EQ(reponse, Reponse::vrai);
    EXPECT_EQ(lireFichier(nom), ECRIT);
    EXPECT_EQ(attributs(nom), avant);
    EXPECT_EQ(etatDe(nom).mode, etat.mode);
    EXPECT_EQ(etatDe(nom).inode != etat.inode, cas.remplace);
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
    if (!executer("setfacl -d -m u:4242:rw,g::rw,o::r,m::rw \"$D\"", "", fixture.sous))
        GTEST_SKIP() << "setfacl is missing, or this file system keeps no ACL";
    const std::string nom = fixture.sous + "/f.ini";
    const std::string temoin = fixture.sous + "/shell.ini";

    const Reponse reponse = enTantQue(GetParam(), [&] {
        const int fd = open(temoin.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        return fd >= 0 && close(fd) == 0 && document.sauvegarder(nom);
    });
    ASSERT_NE(reponse, Reponse::impossible) << "the child could not become nobody";
    EXPECT_EQ(reponse, Reponse::vrai);
    EXPECT_EQ(lireFichier(nom), ECRIT);
    ASSERT_NE(attribut(temoin, ACL), "(none)");
    EXPECT_EQ(attribut(nom, ACL), attribut(temoin, ACL));
    EXPECT_EQ(etatDe(nom).mode, etatDe(temoin).mode);
}

INSTANTIATE_TEST_SUITE_P(Table, AclParDefaut, ::testing::Values(Qui::root, Qui::nobody),
                         [](const auto &info) { return std::string(info.param == Qui::root ? "root" : "nobody"); });

}
