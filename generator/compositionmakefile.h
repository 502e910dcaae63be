#ifndef COMPOSITIONMAKEFILE_H
#define COMPOSITIONMAKEFILE_H

#include <QString>

// The form's values, read once per press of "Generer".
struct FormulaireMakefile
{
    QString target;
    QString eboot;
    QString version;
    QString objets;
    QString libs;

    bool buildPrx = false;
    bool sdl = false;
    bool kernelLibc = false;
    bool kernelLibs = false;
    bool pspsdkLibc = false;
    bool versionEboot = false;
    bool icon0 = false;
    bool pic1 = false;
    bool pic0 = false;
    bool snd0 = false;
};

// True when the four fields marked "(*)" hold at least one character each.
bool champsObligatoiresRemplis(const FormulaireMakefile &formulaire);

// The Makefile text for the PSPSDK's build.mak or build_prx.mak.
QString composerMakefile(const FormulaireMakefile &formulaire);

#endif
