#ifndef FICHIERTEMPORAIRE_H
#define FICHIERTEMPORAIRE_H

#include <cstdio>
#include <string>
#include <sys/types.h>

// A new file beside a target, readable by its owner alone while it is
// written. It either replaces the target or is removed: a failed save, an
// exception included, leaves no file of ours behind.
class FichierTemporaire
{
public:
    explicit FichierTemporaire(const std::string &cible);
    ~FichierTemporaire();
    FichierTemporaire(const FichierTemporaire &) = delete;
    FichierTemporaire &operator=(const FichierTemporaire &) = delete;

    // Null when no file could be made.
    std::FILE *flux() const { return fichier; }
    // Gives the file the target's owner and group where they differ. False
    // when the saver may not: the file could not take the target's place.
    bool donnerA(uid_t proprietaire, gid_t groupe);

    enum class Issue { remplace, impossible, echec };
    // Flushes the file, gives it its final mode, syncs it, renames it onto
    // the target and syncs the folder. impossible when the mode does not hold
    // or the target cannot be renamed over (a mount point, another file
    // system): the target is then as it was, and the file goes with this object.
    Issue remplacer(mode_t mode);

private:
    void retirer();
    bool synchroniserDossier();

    std::string cible;
    std::string dossier;
    std::string nom;
    std::FILE *fichier = nullptr;
    bool place = false;
};

#endif
