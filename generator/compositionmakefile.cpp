/*
 * Turns the form's values into PSPSDK Makefile text by appending fixed lines in a set order, each
 * checkbox adding or leaving out its line. The text ends on the include of build.mak or
 * build_prx.mak, chosen by the same flag that drops the EBOOT lines.
 */
#include "compositionmakefile.h"

namespace {

// Two Makefile lines joined by a backslash continuation, ending on a blank.
const char *const libsSdl =
    "-lSDLmain -lSDL_image -lSDL -lpng -ljpeg -lm -lz \\\n"
    "\t-lpspsdk -lpspctrl -lpspgu -lpspaudiolib -lpspaudio ";

void ajouterSi(QString &texte, bool condition, const char *ligne)
{
    if (condition)
        texte += QLatin1String(ligne);
}

} // namespace

bool champsObligatoiresRemplis(const FormulaireMakefile &f)
{
    // Blanks count as filled: the texts go into the Makefile unjudged.
    return !f.target.isEmpty() && !f.eboot.isEmpty() && !f.objets.isEmpty()
        && !f.version.isEmpty();
}

QString composerMakefile(const FormulaireMakefile &f)
{
    QString texte;
    texte += "# Makefile genere par Quorvel 1.1.1\n\n#Version du project: " + f.version + "\n\n";
    texte += "TARGET = " + f.target + "\n";
    texte += "OBJS = " + f.objets + "\n";
    ajouterSi(texte, f.buildPrx, "BUILD_PRX = 1\n");
    texte += "CFLAGS = -O2 -G0 -Wall\n"
             "CXXFLAGS = $(CFLAGS) -fno-exceptions -fno-rtti\n"
             "ASFLAGS = $(CFLAGS)\n\n";

    // build.mak and build_prx.mak link $(LIBS); a LIB line would be ignored.
    if (f.libs.isEmpty()) {
        // With the field empty the SDL libraries follow "LIBS =" directly; with text a blank goes
        // between, e.g. "-lfoo" gives "LIBS = -lfoo -lSDLmain ...".
        texte += "LIBS =";
    } else {
        texte += "LIBS = " + f.libs;
        ajouterSi(texte, f.sdl, " ");
    }
    ajouterSi(texte, f.sdl, libsSdl);
    texte += "\n\n";

    ajouterSi(texte, f.kernelLibc, "USE_KERNEL_LIBC = 1\n");
    ajouterSi(texte, f.kernelLibs, "USE_KERNEL_LIBS = 1\n");
    ajouterSi(texte, f.pspsdkLibc, "USE_PSPSDK_LIBC = 1\n");

    // A PRX build gets no EBOOT lines, so its title and image checkboxes have no effect.
    if (!f.buildPrx) {
        texte += "EXTRA_TARGETS = EBOOT.PBP\n";
        texte += "PSP_EBOOT_TITLE = " + f.eboot;
        if (f.versionEboot)
            texte += " " + f.version;
        texte += " \n";
        ajouterSi(texte, f.icon0, "PSP_EBOOT_ICON = ICON0.PNG\n");
        ajouterSi(texte, f.pic1, "PSP_EBOOT_PIC1 = PIC1.PNG\n");
        ajouterSi(texte, f.pic0, "PSP_EBOOT_PIC0 = PIC0.PNG\n");
        ajouterSi(texte, f.snd0, "PSP_EBOOT_SND0 = SND0.AT3\n");
    }

    texte += "\nPSPSDK=$(shell psp-config --pspsdk-path)\n";
    // The text ends on the include with no newline after it.
    texte += f.buildPrx ? "include $(PSPSDK)/lib/build_prx.mak"
                        : "include $(PSPSDK)/lib/build.mak";
    return texte;
}
