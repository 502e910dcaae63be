/*
 * Declares the window class of the Makefile generator: labels and line edits for its fields, check
 * boxes in three group boxes that each have a grid layout, one more grid for the window, four push
 * buttons and three private slots.
 */
#ifndef FENPRINCIPALE_H
#define FENPRINCIPALE_H

#include <QWidget>

// Forward declarations are enough because the class only holds pointers to these widgets.
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The form that composes a PSPSDK Makefile.
class FenPrincipale : public QWidget
{
    Q_OBJECT

public:
    FenPrincipale();

private slots:
    void genererMakefile();
    void about();
    void checkmaj();

private:
    QLineEdit *champLibs;
    QGroupBox *groupePrincipal;
    QGroupBox *groupeAvance;
    QGroupBox *groupeLib;
    QCheckBox *caseVersionEboot;
    QCheckBox *caseIcon0;
    QCheckBox *casePic1;
    QCheckBox *casePic0;
    QCheckBox *caseSnd0;
    QCheckBox *caseKernelLibc;
    QCheckBox *caseKernelLibs;
    QCheckBox *casePspsdkLibc;
    QCheckBox *caseBuildPrx;
    QCheckBox *caseSdl;
    QGridLayout *grillePrincipal;
    QGridLayout *grilleAvance;
    QGridLayout *grilleLib;
    QGridLayout *grilleFenetre;
    QLabel *labelTarget;
    QLabel *labelEboot;
    QLabel *labelVersion;
    QLabel *labelObjets;
    QLineEdit *champTarget;
    QLineEdit *champEboot;
    QLineEdit *champVersion;
    QLineEdit *champObjets;
    QPushButton *boutonGenerer;
    QPushButton *boutonMaj;
    QPushButton *boutonAPropos;
    QPushButton *boutonQuitter;
};

#endif
