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
    // Flushes and closes the file, gives it its final mode, then renames it
    // onto the target.
    bool remplacer(mode_t mode);

private:
    std::string cible;
    std::string nom;
    std::FILE *fichier = nullptr;
    bool place = false;
};

#endif
