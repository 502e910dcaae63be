/*
 * Builds the main window: three groups of fields and checkboxes, and four buttons, each wired to
 * quitting or to a slot here. genererMakefile copies every widget's state into a fresh
 * FormulaireMakefile, refuses it with a message when a starred field is empty, and otherwise shows
 * the composed Makefile in a modal FenCodeGenere. The other slots show the about box or hand over
 * to lancerMiseAJour.
 */
#include "fenprincipale.h"

#include "compositionmakefile.h"
#include "fencodegenere.h"
#include "lanceurmaj.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Object names let tools and tests reach the fields, which show no text.
QLineEdit *nouveauChamp(const char *nom)
{
    auto *champ = new QLineEdit;
    champ->setObjectName(QLatin1String(nom));
    return champ;
}

} // namespace

FenPrincipale::FenPrincipale()
{
    // Each group gets its own grid below; the widgets are parented only once the layouts are set
    // on the groups and the window.
    groupePrincipal = new QGroupBox(tr("Principal"));
    groupeAvance = new QGroupBox(tr("Avance"));
    groupeLib = new QGroupBox(tr("Lib"));

    // Read as versionEboot, which adds the version after the EBOOT title.
    caseVersionEboot = new QCheckBox(tr("Indiquer la version dans le nom de l'eboot"));

    labelTarget = new QLabel(tr("Nom du project (*) (Target): "));
    // Tools and tests look fields up by these object names, so renaming one means updating them
    // too.
    champTarget = nouveauChamp("champTarget");
    labelEboot = new QLabel(tr("Nom de l'eboot (*): "));
    champEboot = nouveauChamp("champEboot");
    labelVersion = new QLabel(tr("Version (*): "));
    champVersion = nouveauChamp("champVersion");

    caseIcon0 = new QCheckBox(tr("ICON0"));
    casePic1 = new QCheckBox(tr("PIC1"));
    casePic0 = new QCheckBox(tr("PIC0"));
    caseSnd0 = new QCheckBox(tr("SND0"));
    caseSdl = new QCheckBox(tr("SDL"));
    caseBuildPrx = new QCheckBox(tr("BUILD_PRX"));
    caseKernelLibc = new QCheckBox(tr("USE_KERNEL_LIBC"));
    caseKernelLibs = new QCheckBox(tr("USE_KERNEL_LIBS"));
    casePspsdkLibc = new QCheckBox(tr("USE_PSPSDK_LIBC"));

    labelObjets = new QLabel(tr("Objet (*): "));
    champObjets = nouveauChamp("champObjets");
    // The libraries field has no label; it sits under the SDL box in the Lib group.
    champLibs = nouveauChamp("champLibs");

    // The order of addition is also the Tab order: PIC0 comes before PIC1.
    grillePrincipal = new QGridLayout;
    grillePrincipal->addWidget(labelTarget, 0, 0);
    grillePrincipal->addWidget(champTarget, 0, 1);
    grillePrincipal->addWidget(labelEboot, 1, 0);
    grillePrincipal->addWidget(champEboot, 1, 1);
    grillePrincipal->addWidget(labelVersion, 2, 0);
    grillePrincipal->addWidget(champVersion, 2, 1);
    grillePrincipal->addWidget(labelObjets, 3, 0);
    grillePrincipal->addWidget(champObjets, 3, 1);
    grillePrincipal->addWidget(caseVersionEboot, 4, 0);
    grillePrincipal->addWidget(caseIcon0, 5, 0);
    grillePrincipal->addWidget(casePic0, 7, 0);
    grillePrincipal->addWidget(casePic1, 6, 0);
    grillePrincipal->addWidget(caseSnd0, 8, 0);

    grilleAvance = new QGridLayout;
    grilleAvance->addWidget(caseBuildPrx, 0, 0);
    grilleAvance->addWidget(caseKernelLibc, 1, 0);
    grilleAvance->addWidget(caseKernelLibs, 2, 0);
    grilleAvance->addWidget(casePspsdkLibc, 3, 0);

    grilleLib = new QGridLayout;
    grilleLib->addWidget(caseSdl, 0, 0);
    grilleLib->addWidget(champLibs, 1, 0);

    groupeAvance->setLayout(grilleAvance);
    groupePrincipal->setLayout(grillePrincipal);
    groupeLib->setLayout(grilleLib);

    grilleFenetre = new QGridLayout;
    boutonGenerer = new QPushButton("Generer");
    boutonAPropos = new QPushButton("A Propos");
    boutonMaj = new QPushButton("Mises à jour");
    boutonQuitter = new QPushButton("Quitter");

    grilleFenetre->addWidget(groupePrincipal, 0, 0);
    grilleFenetre->addWidget(groupeAvance, 1, 0);
    grilleFenetre->addWidget(groupeLib, 2, 0);
    // The buttons get no row or column, so the grid chooses their cells after the three groups.
    grilleFenetre->addWidget(boutonGenerer);
    grilleFenetre->addWidget(boutonMaj);
    grilleFenetre->addWidget(boutonAPropos);
    grilleFenetre->addWidget(boutonQuitter);
    setLayout(grilleFenetre);

    setWindowTitle("Quorvel 1.1.1");
    resize(600, 700);

    // Quitting ends the whole application, not just this window.
    connect(boutonQuitter, &QPushButton::clicked, qApp, &QApplication::quit);
    connect(boutonGenerer, &QPushButton::clicked, this, &FenPrincipale::genererMakefile);
    connect(boutonAPropos, &QPushButton::clicked, this, &FenPrincipale::about);
    connect(boutonMaj, &QPushButton::clicked, this, &FenPrincipale::checkmaj);
}

void FenPrincipale::genererMakefile()
{
    // Built anew on each press, so nothing carries over from the previous one.
    FormulaireMakefile formulaire;
    formulaire.target = champTarget->text();
    formulaire.eboot = champEboot->text();
    formulaire.version = champVersion->text();
    formulaire.objets = champObjets->text();
    formulaire.libs = champLibs->text();
    formulaire.buildPrx = caseBuildPrx->isChecked();
    formulaire.sdl = caseSdl->isChecked();
    formulaire.kernelLibc = caseKernelLibc->isChecked();
    formulaire.kernelLibs = caseKernelLibs->isChecked();
    formulaire.pspsdkLibc = casePspsdkLibc->isChecked();
    formulaire.versionEboot = caseVersionEboot->isChecked();
    formulaire.icon0 = caseIcon0->isChecked();
    formulaire.pic1 = casePic1->isChecked();
    formulaire.pic0 = casePic0->isChecked();
    formulaire.snd0 = caseSnd0->isChecked();

    // Tested after every field is read, since the test needs all four starred texts; nothing is
    // composed when it fails.
    if (!champsObligatoiresRemplis(formulaire)) {
        QMessageBox::critical(this, "Erreur",
                              "Veuillez remplir les champs obligatoire\n(Ceux avec une etoile)");
        return;
    }

    // A closed dialog can never be shown again: it goes (with its lexer) as exec() returns.
    FenCodeGenere dialogue(composerMakefile(formulaire), this);
    dialogue.exec();
}

void FenPrincipale::about()
{
    // The box offers only an OK button.
    QMessageBox::information(this, "A Propose Quorvel 1.1.1",
                             "Quorvel 1.1.1 By the Quorvel developers\n"
                             "   https://quorvel.example.org\n"
                             "   https://team.quorvel.example.org\n"
                             "Contact: contact@quorvel.example.org",
                             QMessageBox::Ok, QMessageBox::NoButton);
}

void FenPrincipale::checkmaj()
{
    // The update check is left wholly to lancerMiseAJour; this slot only links the button to it.
    lancerMiseAJour();
}
