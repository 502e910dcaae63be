/*
 * Checks composerMakefile, which turns a FormulaireMakefile into Makefile text, and
 * champsObligatoiresRemplis, which tells whether the required text fields are set. Fixed cases pin
 * exact lines and spacing. toutesLesCombinaisons rebuilds the expected text separately with
 * texteAttendu for each of the 1024 settings of the ten boxes, once with and once without
 * libraries. formulaireRempli supplies the four required fields that most cases share, and cases
 * maps each bit of a combination number to one box. No slot creates widgets, so the tests run
 * without a QApplication.
 */
#include "compositionmakefile.h"

#include <QtTest>

#include <utility>
#include <vector>

// Registering the form as a metatype lets champsObligatoires_data put whole forms in a QTest
// column.
Q_DECLARE_METATYPE(FormulaireMakefile)

namespace {

// The SDL libraries span two lines. This first part ends in a backslash continuation and is
// appended straight after the LIBS prefix. sdlSuite starts with a tab, ends with a blank and forms
// the next line.
const QString sdlDebut = "-lSDLmain -lSDL_image -lSDL -lpng -ljpeg -lm -lz \\";
const QString sdlSuite = "\t-lpspsdk -lpspctrl -lpspgu -lpspaudiolib -lpspaudio ";

FormulaireMakefile formulaireRempli()
{
    FormulaireMakefile f;
    f.target = "jeu";
    f.eboot = "Mon jeu";
    f.version = "2.5";
    f.objets = "main.o gfx.o";
    return f;
}

// Each box in the order of the bits of a combination's number.
const std::vector<bool FormulaireMakefile::*> cases = {
    &FormulaireMakefile::buildPrx, &FormulaireMakefile::sdl,
    &FormulaireMakefile::kernelLibc, &FormulaireMakefile::kernelLibs,
    &FormulaireMakefile::pspsdkLibc, &FormulaireMakefile::versionEboot,
    &FormulaireMakefile::icon0, &FormulaireMakefile::pic1,
    &FormulaireMakefile::pic0, &FormulaireMakefile::snd0,
};

// Every line the text may hold, in file order, each with the condition
// under which it appears.
QString texteAttendu(const FormulaireMakefile &f)
{
    // With libraries set, a blank is added only when SDL follows: "-lpsprtc" gives "LIBS =
    // -lpsprtc" alone and "LIBS = -lpsprtc -lSDLmain ..." with SDL. Without libraries the prefix
    // stays "LIBS =", and SDL is glued on as "LIBS =-lSDLmain".
    const QString libs = f.libs.isEmpty() ? "LIBS =" : "LIBS = " + f.libs + (f.sdl ? " " : "");
    // The title always ends in a blank; with the version shown, "Mon jeu" and "2.5" give
    // "PSP_EBOOT_TITLE = Mon jeu 2.5 ".
    const QString titre = "PSP_EBOOT_TITLE = " + f.eboot + (f.versionEboot ? " " + f.version : "") + " ";
    // The EBOOT block and the build.mak include appear only when no PRX is built, so BUILD_PRX
    // drops the icon, picture and sound lines even when their boxes are set.
    const bool eboot = !f.buildPrx;
    const std::vector<std::pair<bool, QString>> modele = {
        {true, "# Makefile genere par Quorvel 1.1.1"},
        {true, ""},
        {true, "#Version du project: " + f.version},
        {true, ""},
        {true, "TARGET = " + f.target},
        {true, "OBJS = " + f.objets},
        {f.buildPrx, "BUILD_PRX = 1"},
        {true, "CFLAGS = -O2 -G0 -Wall"},
        {true, "CXXFLAGS = $(CFLAGS) -fno-exceptions -fno-rtti"},
        {true, "ASFLAGS = $(CFLAGS)"},
        {true, ""},
        {!f.sdl, libs},
        {f.sdl, libs + sdlDebut},
        {f.sdl, sdlSuite},
        {true, ""},
        {f.kernelLibc, "USE_KERNEL_LIBC = 1"},
        {f.kernelLibs, "USE_KERNEL_LIBS = 1"},
        {f.pspsdkLibc, "USE_PSPSDK_LIBC = 1"},
        {eboot, "EXTRA_TARGETS = EBOOT.PBP"},
        {eboot, titre},
        {eboot && f.icon0, "PSP_EBOOT_ICON = ICON0.PNG"},
        {eboot && f.pic1, "PSP_EBOOT_PIC1 = PIC1.PNG"},
        {eboot && f.pic0, "PSP_EBOOT_PIC0 = PIC0.PNG"},
        {eboot && f.snd0, "PSP_EBOOT_SND0 = SND0.AT3"},
        {true, ""},
        {true, "PSPSDK=$(shell psp-config --pspsdk-path)"},
        {f.buildPrx, "include $(PSPSDK)/lib/build_prx.mak"},
        {eboot, "include $(PSPSDK)/lib/build.mak"},
    };
    QStringList lignes;
    // Lines whose condition is false are dropped entirely rather than left blank, so the only
    // empty lines are the fixed separators.
    for (const auto &[present, ligne] : modele)
        if (present)
            lignes << ligne;
    return lignes.join('\n');
}

} // namespace

class TestCompositionMakefile : public QObject
{
    Q_OBJECT

private slots:
    void dixSeptLignes();
    void prxSansBlocEboot();
    void ligneLibs_data();
    void ligneLibs();
    void textesRecopiesTelsQuels();
    void champsObligatoires_data();
    void champsObligatoires();
    void toutesLesCombinaisons_data();
    void toutesLesCombinaisons();
};

void TestCompositionMakefile::dixSeptLignes()
{
    const QString texte = composerMakefile(formulaireRempli());
    QCOMPARE(texte,
             QStringLiteral("# Makefile genere par Quorvel 1.1.1\n"
                            "\n"
                            "#Version du project: 2.5\n"
                            "\n"
                            "TARGET = jeu\n"
                            "OBJS = main.o gfx.o\n"
                            "CFLAGS = -O2 -G0 -Wall\n"
                            "CXXFLAGS = $(CFLAGS) -fno-exceptions -fno-rtti\n"
                            "ASFLAGS = $(CFLAGS)\n"
                            "\n"
                            "LIBS =\n"
                            "\n"
                            "EXTRA_TARGETS = EBOOT.PBP\n"
                            "PSP_EBOOT_TITLE = Mon jeu \n"
                            "\n"
                            "PSPSDK=$(shell psp-config --pspsdk-path)\n"
                            "include $(PSPSDK)/lib/build.mak"));
    QCOMPARE(texte.split('\n').size(), 17);
}

void TestCompositionMakefile::prxSansBlocEboot()
{
    FormulaireMakefile f = formulaireRempli();
    f.buildPrx = f.versionEboot = f.icon0 = f.pic1 = f.pic0 = f.snd0 = true;
    const QString texte = composerMakefile(f);
    QVERIFY(texte.contains("OBJS = main.o gfx.o\nBUILD_PRX = 1\nCFLAGS = "));
    // With no kernel or EBOOT lines between them, the blank after LIBS and the blank before PSPSDK
    // become two consecutive empty lines.
    QVERIFY(texte.endsWith("LIBS =\n"
                           "\n"
                           "\n"
                           "PSPSDK=$(shell psp-config --pspsdk-path)\n"
                           "include $(PSPSDK)/lib/build_prx.mak"));
    QVERIFY(!texte.contains("EBOOT"));
}

void TestCompositionMakefile::ligneLibs_data()
{
    QTest::addColumn<QString>("libs");
    QTest::addColumn<bool>("sdl");
    QTest::addColumn<QString>("ligne");

    const QString sdl = sdlDebut + "\n" + sdlSuite;
    QTest::newRow("empty") << "" << false << "LIBS =";
    QTest::newRow("empty, SDL right after =") << "" << true << "LIBS =" + sdl;
    // " " is not empty, so "LIBS = " + " " + " " puts three blanks before the SDL part.
    QTest::newRow("one blank, SDL") << " " << true << "LIBS =   " + sdl;
    QTest::newRow("filled") << "-lpsprtc -lpsppower" << false << "LIBS = -lpsprtc -lpsppower";
    QTest::newRow("filled, SDL") << "-lpsprtc" << true << "LIBS = -lpsprtc " + sdl;
}

void TestCompositionMakefile::ligneLibs()
{
    QFETCH(QString, libs);
    QFETCH(bool, sdl);
    QFETCH(QString, ligne);

    FormulaireMakefile f = formulaireRempli();
    f.libs = libs;
    f.sdl = sdl;
    const QString texte = composerMakefile(f);
    // The surrounding text pins the LIBS line between the ASFLAGS blank and the EBOOT block, with
    // one blank line on each side.
    QVERIFY2(texte.contains("ASFLAGS = $(CFLAGS)\n\n" + ligne + "\n\nEXTRA_TARGETS"), qPrintable(texte));
    QVERIFY(!texte.contains("LIB "));
}

void TestCompositionMakefile::textesRecopiesTelsQuels()
{
    FormulaireMakefile f;
    f.target = "  ";
    f.eboot = "$(NOM) #1";
    f.version = " ";
    f.objets = "main";
    f.versionEboot = true;
    // value() yields an empty string for a missing index, so a shorter text fails the comparison
    // instead of asserting.
    const QStringList lignes = composerMakefile(f).split('\n');
    // Fields are copied verbatim: version " " leaves two blanks after the colon.
    QCOMPARE(lignes.value(2), QStringLiteral("#Version du project:  "));
    QCOMPARE(lignes.value(4), QStringLiteral("TARGET =   "));
    QCOMPARE(lignes.value(5), QStringLiteral("OBJS = main"));
    // "$(NOM) #1" with version " " ends in three blanks: the one before the version, the version
    // itself and the fixed closing blank.
    QCOMPARE(lignes.value(13), QStringLiteral("PSP_EBOOT_TITLE = $(NOM) #1   "));
}

void TestCompositionMakefile::champsObligatoires_data()
{
    QTest::addColumn<FormulaireMakefile>("formulaire");
    QTest::addColumn<bool>("rempli");

    FormulaireMakefile f = formulaireRempli();
    QTest::newRow("all filled") << f << true;
    FormulaireMakefile blancs;
    blancs.target = blancs.eboot = blancs.version = blancs.objets = " ";
    QTest::newRow("blanks count as filled") << blancs << true;
    const std::vector<std::pair<const char *, QString FormulaireMakefile::*>> champs = {
        {"target empty", &FormulaireMakefile::target},
        {"eboot empty", &FormulaireMakefile::eboot},
        {"version empty", &FormulaireMakefile::version},
        {"objects empty", &FormulaireMakefile::objets},
    };
    for (const auto &[nom, champ] : champs) {
        FormulaireMakefile manque = formulaireRempli();
        // Libraries are set so that a filled optional field cannot make up for a missing required
        // one.
        manque.libs = "-lm";
        // Through the pointer-to-member, only this one field is replaced by a null QString.
        manque.*champ = QString();
        QTest::newRow(nom) << manque << false;
    }
}

void TestCompositionMakefile::champsObligatoires()
{
    QFETCH(FormulaireMakefile, formulaire);
    QFETCH(bool, rempli);
    QCOMPARE(champsObligatoiresRemplis(formulaire), rempli);
}

void TestCompositionMakefile::toutesLesCombinaisons_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("libs");

    // Two libs values times bits 0 to 1023 give 2048 rows, each named with its bits in hex, such
    // as "3ff libs='-lpsprtc'".
    for (const QString libs : {"", "-lpsprtc"})
        for (int bits = 0; bits < (1 << cases.size()); ++bits)
            QTest::addRow("%03x libs='%s'", bits, qPrintable(libs)) << bits << libs;
}

void TestCompositionMakefile::toutesLesCombinaisons()
{
    QFETCH(int, bits);
    QFETCH(QString, libs);

    FormulaireMakefile f = formulaireRempli();
    f.libs = libs;
    for (size_t i = 0; i < cases.size(); ++i)
        f.*cases[i] = bits & (1 << i);
    QCOMPARE(composerMakefile(f), texteAttendu(f));
}

QTEST_APPLESS_MAIN(TestCompositionMakefile)
#include "tst_compositionmakefile.moc"
