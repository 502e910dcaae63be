/*
 * Builds the test volume by running shell tools one after another: each branch of the constructor
 * checks a precondition or runs a command, and the first one that fails records its reason, so no
 * later step runs. peripherique is set only after losetup attached the image, and monte becomes
 * true only after the driver mounted it. The destructor undoes just those two steps, unmounting
 * first and detaching second.
 */
#include "volumefuse.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool executer(const std::string &commande)
{
    // Both output streams are discarded, and only an exit status of zero counts as success.
    return std::system((commande + " >/dev/null 2>&1").c_str()) == 0;
}

// What the command printed, without its last line feed; empty when it failed.
std::string sortie(const std::string &commande)
{
    std::FILE *flux = popen((commande + " 2>/dev/null").c_str(), "r");
    if (!flux)
        return "";
    std::string texte;
    std::array<char, 256> bloc;
    for (std::size_t lu; (lu = std::fread(bloc.data(), 1, bloc.size(), flux)) > 0;)
        texte.append(bloc.data(), lu);
    // A non-zero exit status throws away all the text read, so callers need only test for
    // emptiness.
    if (pclose(flux) != 0)
        return "";
    while (!texte.empty() && texte.back() == '\n')
        texte.pop_back();
    return texte;
}

bool programme(const std::string &nom)
{
    // Succeeds when the shell finds nom as a command on its search path.
    return executer("command -v " + nom);
}

}

VolumeFuse::VolumeFuse(Systeme systeme, const std::string &image, const std::string &point)
    : pointDeMontage(point)
{
    const bool fat = systeme == Systeme::fat;
    const std::string formater = fat ? "mkfs.vfat" : "mkfs.exfat";
    const std::string pilote = fat ? "fusefat" : "mount.exfat-fuse";
    if (geteuid() != 0) {
        pourquoiPas = "attaching a loop device needs root";
    } else if (access("/dev/fuse", R_OK | W_OK) != 0) {
        pourquoiPas = "/dev/fuse is missing here";
    } else if (!programme(formater) || !programme(pilote) || !programme("losetup")) {
        pourquoiPas = formater + ", " + pilote + " or losetup is not installed";
    } else if (!executer("truncate -s 8M '" + image + "'") || !executer(formater + " '" + image + "'")) {
        pourquoiPas = formater + " could not make the image";
    } else if ((peripherique = sortie("losetup --find --show '" + image + "'")).empty()) {
        pourquoiPas = "no loop device could be attached here";
    } else if (mkdir(point.c_str(), 0755) != 0
               || !executer(pilote + (fat ? " -o rw+ " : " ") + peripherique + " '" + point + "'")) {
        pourquoiPas = pilote + " could not mount " + peripherique;
    } else {
        monte = true;
    }
}

VolumeFuse::~VolumeFuse()
{
    if (monte)
        executer("fusermount -u '" + pointDeMontage + "' || umount '" + pointDeMontage + "'");
    if (!peripherique.empty())
        executer("losetup -d " + peripherique);
}
