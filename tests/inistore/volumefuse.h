#ifndef VOLUMEFUSE_H
#define VOLUMEFUSE_H

#include <string>

// A small FAT or exFAT volume in an image file, attached to a loop device and
// mounted through its FUSE driver, as a memory stick is; unmounted and
// detached with this object.
class VolumeFuse
{
public:
    enum class Systeme { fat, exfat };

    // image and pointDeMontage are paths in a folder of the test's own.
    VolumeFuse(Systeme systeme, const std::string &image, const std::string &pointDeMontage);
    ~VolumeFuse();
    VolumeFuse(const VolumeFuse &) = delete;
    VolumeFuse &operator=(const VolumeFuse &) = delete;

    // Empty when mounted; otherwise why not, for the test to skip with.
    const std::string &raison() const { return pourquoiPas; }

private:
    std::string pointDeMontage;
    std::string peripherique;
    bool monte = false;
    std::string pourquoiPas;
};

#endif
