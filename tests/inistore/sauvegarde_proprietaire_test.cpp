// A save leaves the same file to its users: owner, group, mode and other
// names stay, by a new file made identical or by writing in place.
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dossiertemporaire.h"
#include "fichierini.h"
#include "processusenfant.h"

namespace {

const char *const SOURCE = "[a]\nk=v\n";
// How the save writes SOURCE back: the spaces around = become tabs.
const char *const ECRIT = "[a]\nk\t=\tv\n";
const char *const ANCIEN = "[ancien]\nx\t=\ty\n";

// What a save must keep or may change; inode equality tells a write in place from a replacement,
// and the link count tells whether names were lost or gained.
struct Identite
{
    uid_t proprietaire = 0;
    gid_t groupe = 0;
    mode_t mode = 0;
    ino_t inode = 0;
    nlink_t liens = 0;
};

// Uses stat, which follows links; on failure the failure is recorded and the zero-filled fields
// are returned.
Identite identite(const std::string &chemin)
{
    struct stat etat{};
    EXPECT_EQ(stat(chemin.c_str(), &etat), 0) << chemin;
    return {etat.st_uid, etat.st_gid, etat.st_mode & 07777, etat.st_ino, etat.st_nlink};
}

// sauveur both runs the save and owns folder d, so a nobody saver owns the folder even where the
// file is root's.
struct CasGarde
{
    const char *nom;
    Qui sauveur;       // also the owner of the folder
    Qui proprietaire;  // of the file
    Qui groupe;        // of the file
    mode_t mode;       // of the file
    mode_t modeDossier;
    bool lienDur;      // the file has a second name
    bool enPlace;      // written over the file rather than replaced
};

// Root replaces the file unless it has a second name; nobody writes in place where the file or its
// group is root's, where it has a second name, or where d is 0555 and no new name can be made,
// while 0300 still lets it write without listing.
const CasGarde CAS_GARDE[] = {
    {"rootSurUnFichierDAutrui", Qui::root, Qui::nobody, Qui::nobody, 0600, 0755, false, false},
    {"rootSurUnSetuidDAutrui", Qui::root, Qui::nobody, Qui::nobody, 04755, 0755, false, false},
    {"rootSurUnSetgidDUnAutreGroupe", Qui::root, Qui::root, Qui::nobody, 02775, 0755, false, false},
    {"rootSurSonFichier", Qui::root, Qui::root, Qui::root, 0640, 0755, false, false},
    {"rootSurUnLienDur", Qui::root, Qui::root, Qui::root, 0644, 0755, true, true},
    {"nobodySurSonFichier", Qui::nobody, Qui::nobody, Qui::nobody, 0640, 0755, false, false},
    {"nobodySurSonSetuid", Qui::nobody, Qui::nobody, Qui::nobody, 04755, 0755, false, false},
    {"nobodySurUnFichierDeRoot", Qui::nobody, Qui::root, Qui::root, 0666, 0755, false, true},
    {"nobodySurUnGroupeEtranger", Qui::nobody, Qui::nobody, Qui::root, 0664, 0755, false, true},
    {"nobodySurUnLienDur", Qui::nobody, Qui::nobody, Qui::nobody, 0644, 0755, true, true},
    {"nobodyDansUnDossierEnLecture", Qui::nobody, Qui::nobody, Qui::nobody, 0644, 0555, false, true},
    {"nobodyDansUnDossierSansLecture", Qui::nobody, Qui::nobody, Qui::nobody, 0644, 0300, false, false},
};

class GardeLeFichier : public ::testing::TestWithParam<CasGarde>
{
};

TEST_P(GardeLeFichier, memesProprietaireGroupeModeEtNoms)
{
    const CasGarde &cas = GetParam();
    uid_t uidNobody = 0;
    gid_t gidNobody = 0;
    if (geteuid() != 0 || !utilisateurSansPrivileges(uidNobody, gidNobody))
        GTEST_SKIP() << "giving files to other users needs root and a user nobody";
    // Maps Qui to ids: root to 0, anything else to nobody's ids looked up above.
    auto uid = [&](Qui qui) { return qui == Qui::root ? 0 : uidNobody; };
    auto gid = [&](Qui qui) { return qui == Qui::root ? 0 : gidNobody; };

    DossierTemporaire dossier;
    FichierIni document(dossier.ecrire("source.ini", SOURCE));
    ASSERT_EQ(chmod(dossier.chemin("").c_str(), 0755), 0);
    const std::string sous = dossier.chemin("d");
    ASSERT_EQ(mkdir(sous.c_str(), 0700), 0);
    const std::string nom = dossier.ecrire("d/f.ini", ANCIEN);
    const std::string autreNom = dossier.chemin("d/g.ini");
    if (cas.lienDur) {
        // The second name shares the inode, so the chown and chmod below reach g.ini too.
        ASSERT_EQ(link(nom.c_str(), autreNom.c_str()), 0);
    }
    // The mode after the owner, whose change would clear set-id bits.
    ASSERT_EQ(chown(nom.c_str(), uid(cas.proprietaire), gid(cas.groupe)), 0);
    ASSERT_EQ(chmod(nom.c_str(), cas.mode), 0);
    // d goes to the saver, so a nobody saver owns the folder and can create and rename in it
    // unless modeDossier forbids writing.
    ASSERT_EQ(chown(sous.c_str(), uid(cas.sauveur), gid(cas.sauveur)), 0);
    ASSERT_EQ(chmod(sous.c_str(), cas.modeDossier), 0);
    // Taken after every change, so the comparison is with the state the save found.
    const Identite avant = identite(nom);

    auto sauver = [&] { return document.sauvegarder(nom); };
    // Root saves in this process; nobody saves in a child, whose impossible answer means it could
    // not switch users.
    if (cas.sauveur == Qui::root) {
        EXPECT_TRUE(sauver());
    } else {
        const Reponse reponse = enTantQueNobody(sauver);
        ASSERT_NE(reponse, Reponse::impossible) << "the child could not become nobody";
        EXPECT_EQ(reponse, Reponse::vrai);
    }

    const Identite apres = identite(nom);
    EXPECT_EQ(apres.proprietaire, avant.proprietaire);
    EXPECT_EQ(apres.groupe, avant.groupe);
    // Compared with the case's mode, so set-id bits such as 04755 or 02775 must survive the save
    // too.
    EXPECT_EQ(apres.mode, cas.mode);
    // The link count stays, 2 with g.ini and 1 without.
    EXPECT_EQ(apres.liens, avant.liens);
    EXPECT_EQ(apres.inode == avant.inode, cas.enPlace);
    EXPECT_EQ(lireFichier(nom), ECRIT);
    // d is set back to 0755 before it is listed, since the 0300 case gives no read permission.
    ASSERT_EQ(chmod(sous.c_str(), 0755), 0);
    std::set<std::string> noms{"f.ini"};
    if (cas.lienDur) {
        EXPECT_EQ(lireFichier(autreNom), ECRIT);
        noms.insert("g.ini");
    }
    // Only f.ini and, with a hard link, g.ini: no temporary file may remain in d.
    EXPECT_EQ(dossier.noms("d"), noms);
}

INSTANTIATE_TEST_SUITE_P(Table, GardeLeFichier, ::testing::ValuesIn(CAS_GARDE),
                         [](const auto &info) { return std::string(info.param.nom); });

// A file mounted over another, as containers get their configuration: it
// cannot be renamed over, so the text goes into the mounted file itself.
TEST(SauvegardeMontage, fichierMonteEstEcritEnPlace)
{
    DossierTemporaire dossier;
    FichierIni document(dossier.ecrire("source.ini", SOURCE));
    const std::string monte = dossier.ecrire("monte.ini", ANCIEN);
    const std::string cible = dossier.ecrire("cible.ini", "[cache]\n");
    // Inode of the mounted file, to show later that the save wrote into it instead of replacing
    // it.
    const ino_t inode = identite(monte).inode;

    // The first function bind-mounts monte.ini over cible.ini, the second saves to cible and reads
    // it back; both run inside the mount namespace, so outside it cible keeps its own text.
    const Reponse reponse = dansUnEspaceDeMontage(
        [&] { return mount(monte.c_str(), cible.c_str(), nullptr, MS_BIND, nullptr) == 0; },
        [&] { return document.sauvegarder(cible) && lireFichier(cible) == ECRIT; });
    if (reponse == Reponse::impossible)
        GTEST_SKIP() << "no mount namespace could be made here (it needs CAP_SYS_ADMIN)";
    EXPECT_EQ(reponse, Reponse::vrai);
    EXPECT_EQ(lireFichier(monte), ECRIT);
    EXPECT_EQ(identite(monte).inode, inode);
    EXPECT_EQ(lireFichier(cible), "[cache]\n");
    // No temporary file was left beside the three names.
    EXPECT_EQ(dossier.noms(), (std::set<std::string>{"cible.ini", "monte.ini", "source.ini"}));
}

// A full disk refuses a save in place before it writes anything: the old
// text stays whole, as when a new file takes the target's place.
TEST(SauvegardeMontage, disquePleinEnPlaceGardeLAncienTexte)
{
    DossierTemporaire dossier;
    FichierIni document(dossier.ecrire("source.ini", SOURCE));
    // 10000 extra lines make the text far larger than the space left once the small filesystem is
    // filled.
    for (int i = 0; i < 10000; ++i)
        document.sections["a"].push_back(LigneIni{"cle" + std::to_string(i), "valeur", ""});
    const std::string petit = dossier.chemin("petit");
    ASSERT_EQ(mkdir(petit.c_str(), 0755), 0);
    const std::string cible = petit + "/f.ini";

    // A 64k tmpfs is mounted on petit inside the namespace; the old file is written there only
    // after the mount, so it lives on the small filesystem.
    const Reponse reponse = dansUnEspaceDeMontage(
        [&] { return mount("quorvel", petit.c_str(), "tmpfs", 0, "size=64k") == 0; },
        [&] {
            dossier.ecrire("petit/f.ini", ANCIEN);
            // A second name makes the save write in place.
            if (link(cible.c_str(), (petit + "/g.ini").c_str()) != 0)
                return false;
            {
                // Writes 4096-byte blocks until a write or flush fails, so no space is left before
                // the save; the stream closes at the end of this block.
                std::ofstream plein(petit + "/plein");
                const std::string bloc(4096, 'p');
                while (plein.write(bloc.data(), static_cast<std::streamsize>(bloc.size())) && plein.flush()) {
                }
            }
            // Success here means the save answered false and f.ini still holds its whole old text.
            return !document.sauvegarder(cible) && lireFichier(cible) == ANCIEN;
        });
    if (reponse == Reponse::impossible)
        GTEST_SKIP() << "no mount namespace could be made here (it needs CAP_SYS_ADMIN)";
    EXPECT_EQ(reponse, Reponse::vrai);
}

}
