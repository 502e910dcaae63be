#ifndef FICHIERTEMPORAIRE_H
#define FICHIERTEMPORAIRE_H

#include <cstdio>
#include <string>
#include <sys/types.h>

// A new file beside a target, which either takes the target's name or is
// removed: a failed save, an exception included, leaves no file of ours
// behind. Each step answers whether it held; the caller decides what a
// refusal means.
class FichierTemporaire
{
public:
    // mode as a plain create takes it, through the umask or the folder's
    // default ACL.
    FichierTemporaire(const std::string &cible, mode_t mode);
    ~FichierTemporaire();
    FichierTemporaire(const FichierTemporaire &) = delete;
    FichierTemporaire &operator=(const FichierTemporaire &) = delete;

    // Null when no file could be made.
    std::FILE *flux() const { return fichier; }
    // Gives the file this owner and group where they differ.
    bool donnerA(uid_t proprietaire, gid_t groupe);
    // Sends what was written through flux() to the file.
    bool vider();
    // The extended attributes, ACL included, of the file named source.
    bool copierAttributsDe(const std::string &source);
    // False also when the mode does not hold: chmod drops a set-group-id bit
    // silently where the saver may not give it, and some file systems keep
    // no modes.
    bool donnerMode(mode_t mode);
    // Syncs the file, renames it onto the target and syncs the folder, so
    // that a power cut finds the old text or the new, never an empty file.
    // 0, or the reason the rename was refused (the target is then as it
    // was), or EIO when a sync failed.
    int remplacer();

private:
    void retirer();
    bool synchroniserDossier();

    std::string cible;
    std::string nom;
    std::FILE *fichier = nullptr;
    bool place = false;
};

#endif
