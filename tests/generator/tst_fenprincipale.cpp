/*
 * Drives the main window FenPrincipale through its widgets: layout and tab order, the error box
 * for empty required fields, the generated-code dialog, the about box, quitting and the update
 * button. init builds a fresh window before each test function and data row, and cleanup deletes
 * it, so checked boxes and filled fields never carry over. trouver looks widgets up by object name
 * or visible text. ReponseModale answers modal boxes, and it must exist before the click that
 * opens one, because the tests expect that click to return only once the box is closed.
 */
#include "compositionmakefile.h"
#include "fencodegenere.h"
#include "fenprincipale.h"
#include "reponsemodale.h"
#include "temoinmaj.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <memory>

class TestFenPrincipale : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void etatInitial();
    void disposition_data();
    void disposition();
    void ordreDuFocus();
    void erreurSiChampVide_data();
    void erreurSiChampVide();
    void genereDansUnNouveauDialogue();
    void chaqueCaseAtteintLeTexte_data();
    void chaqueCaseAtteintLeTexte();
    void entreeNeFaitRien();
    void aPropos();
    void quitter_data();
    void quitter();
    void majLanceLeProgramme();

private:
    // A widget of the window by object name, button or label text, or group title.
    QWidget *trouver(const QString &nom) const;
    QLineEdit *champ(const char *nom) const { return fen->findChild<QLineEdit *>(nom); }
    void cliquer(const QString &texte) const { qobject_cast<QPushButton *>(trouver(texte))->click(); }
    void remplir() const;
    QList<FenCodeGenere *> dialogues() const;
    // Presses "Generer" and returns the text that the dialog showed; the
    // dialog and its lexer are watched in `vus`.
    QString generer(QList<QPointer<QObject>> *vus = nullptr) const;

    std::unique_ptr<FenPrincipale> fen;
};

const char *const champs[] = {"champTarget", "champEboot", "champVersion", "champObjets", "champLibs"};

QWidget *TestFenPrincipale::trouver(const QString &nom) const
{
    // It searches all descendants, not only direct children, and returns the first match in
    // findChildren order, or null when nothing matches.
    const auto widgets = fen->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        const auto *bouton = qobject_cast<QAbstractButton *>(w);
        const auto *label = qobject_cast<QLabel *>(w);
        const auto *groupe = qobject_cast<QGroupBox *>(w);
        if (w->objectName() == nom || (bouton && bouton->text() == nom)
            || (label && label->text() == nom) || (groupe && groupe->title() == nom))
            return w;
    }
    return nullptr;
}

void TestFenPrincipale::remplir() const
{
    champ("champTarget")->setText("jeu");
    champ("champEboot")->setText("Mon jeu");
    champ("champVersion")->setText("2.5");
    champ("champObjets")->setText("main.o");
}

QList<FenCodeGenere *> TestFenPrincipale::dialogues() const
{
    QList<FenCodeGenere *> trouves;
    // Only direct children are searched, so a code dialog still parented to the window after
    // closing would be listed here.
    const auto enfants = fen->findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
    for (QDialog *d : enfants)
        if (auto *code = dynamic_cast<FenCodeGenere *>(d))
            trouves << code;
    return trouves;
}

QString TestFenPrincipale::generer(QList<QPointer<QObject>> *vus) const
{
    QString texte;
    QWidget *parent = nullptr;
    // Records the parent of the first modal window and, for a code dialog, its editor text. The
    // dialog and lexer pointers added to vus turn null once those objects are destroyed.
    ReponseModale reponse([&texte, &parent, vus](QWidget *w) {
        parent = w->parentWidget();
        if (dynamic_cast<FenCodeGenere *>(w)) {
            auto *editeur = w->findChild<QsciScintilla *>();
            texte = editeur->text();
            if (vus)
                *vus << QPointer<QObject>(w) << QPointer<QObject>(editeur->lexer());
        }
        w->close();
    });
    cliquer("Generer");
    // parent stays null when the click opened no modal window, and holds another widget when the
    // dialog was not owned by the main window; either way a failure is recorded.
    if (parent != fen.get())
        QTest::qFail("no Makefile dialog owned by the window", __FILE__, __LINE__);
    return texte;
}

void TestFenPrincipale::init()
{
    fen = std::make_unique<FenPrincipale>();
}

void TestFenPrincipale::cleanup()
{
    fen.reset();
}

void TestFenPrincipale::etatInitial()
{
    QCOMPARE(fen->windowTitle(), QStringLiteral("Quorvel 1.1.1"));
    QCOMPARE(fen->size(), QSize(600, 700));
    QVERIFY(fen->isWindow());
    // champs lists the five text fields; each must exist and start empty, the optional libraries
    // field included.
    for (const char *nom : champs) {
        QVERIFY2(champ(nom), nom);
        QVERIFY(champ(nom)->text().isEmpty());
    }
    const auto boites = fen->findChildren<QCheckBox *>();
    QCOMPARE(boites.size(), 10);
    for (const QCheckBox *boite : boites)
        QVERIFY2(!boite->isChecked(), qPrintable(boite->text()));
    const auto groupes = fen->findChildren<QGroupBox *>();
    for (const QGroupBox *groupe : groupes)
        QVERIFY(!groupe->isCheckable());

    // Shown, only the layout's minimum may make it taller than asked.
    fen->show();
    QVERIFY(QTest::qWaitForWindowExposed(fen.get()));
    QCOMPARE(fen->width(), 600);
    QCOMPARE(fen->height(), qMax(700, fen->minimumSizeHint().height()));
}

void TestFenPrincipale::disposition_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("conteneur");
    QTest::addColumn<int>("ligne");
    QTest::addColumn<int>("colonne");

    // Top-level groups and buttons stack in column 0 of the window's grid, rows 0 to 6. Inside
    // each group, labels sit in column 0 and their fields in column 1.
    const struct { const char *widget, *conteneur; int ligne, colonne; } cases[] = {
        {"Principal", "", 0, 0},
        {"Avance", "", 1, 0},
        {"Lib", "", 2, 0},
        {"Generer", "", 3, 0},
        {"Mises à jour", "", 4, 0},
        {"A Propos", "", 5, 0},
        {"Quitter", "", 6, 0},
        {"Nom du project (*) (Target): ", "Principal", 0, 0},
        {"champTarget", "Principal", 0, 1},
        {"Nom de l'eboot (*): ", "Principal", 1, 0},
        {"champEboot", "Principal", 1, 1},
        {"Version (*): ", "Principal", 2, 0},
        {"champVersion", "Principal", 2, 1},
        {"Objet (*): ", "Principal", 3, 0},
        {"champObjets", "Principal", 3, 1},
        {"Indiquer la version dans le nom de l'eboot", "Principal", 4, 0},
        {"ICON0", "Principal", 5, 0},
        {"PIC1", "Principal", 6, 0},
        {"PIC0", "Principal", 7, 0},
        {"SND0", "Principal", 8, 0},
        {"BUILD_PRX", "Avance", 0, 0},
        {"USE_KERNEL_LIBC", "Avance", 1, 0},
        {"USE_KERNEL_LIBS", "Avance", 2, 0},
        {"USE_PSPSDK_LIBC", "Avance", 3, 0},
        {"SDL", "Lib", 0, 0},
        {"champLibs", "Lib", 1, 0},
    };
    for (const auto &c : cases)
        QTest::newRow(c.widget) << QString(c.widget) << QString(c.conteneur) << c.ligne << c.colonne;
}

void TestFenPrincipale::disposition()
{
    QFETCH(QString, widget);
    QFETCH(QString, conteneur);
    QFETCH(int, ligne);
    QFETCH(int, colonne);

    QWidget *w = trouver(widget);
    QVERIFY(w);
    QWidget *parent = conteneur.isEmpty() ? fen.get() : trouver(conteneur);
    QCOMPARE(w->parentWidget(), parent);
    auto *grille = qobject_cast<QGridLayout *>(parent->layout());
    QVERIFY(grille);
    int l = -1, c = -1, hauteur = 0, largeur = 0;
    grille->getItemPosition(grille->indexOf(w), &l, &c, &hauteur, &largeur);
    QCOMPARE(QPoint(l, c), QPoint(ligne, colonne));
    // Each widget must fill exactly one cell, with no row or column span.
    QCOMPARE(QSize(largeur, hauteur), QSize(1, 1));
}

void TestFenPrincipale::ordreDuFocus()
{
    fen->show();
    fen->activateWindow();
    // Keyboard focus needs an active window, so the test waits for activation before moving focus.
    QVERIFY(QTest::qWaitForWindowActive(fen.get()));
    champ("champTarget")->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), champ("champTarget"));

    // PIC0 comes before PIC1 in tab order even though PIC1 sits on the grid row above it, and the
    // last Tab wraps back to champTarget.
    const QStringList attendu = {
        "champEboot", "champVersion", "champObjets", "Indiquer la version dans le nom de l'eboot",
        "ICON0", "PIC0", "PIC1", "SND0", "BUILD_PRX", "USE_KERNEL_LIBC", "USE_KERNEL_LIBS",
        "USE_PSPSDK_LIBC", "SDL", "champLibs", "Generer", "Mises à jour", "A Propos", "Quitter",
        "champTarget",
    };
    for (const QString &suivant : attendu) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), trouver(suivant));
    }
}

void TestFenPrincipale::erreurSiChampVide_data()
{
    QTest::addColumn<QString>("vide");
    for (const char *nom : {"champTarget", "champEboot", "champVersion", "champObjets"})
        QTest::newRow(nom) << QString(nom);
}

void TestFenPrincipale::erreurSiChampVide()
{
    QFETCH(QString, vide);

    remplir();
    champ("champLibs")->setText("-lm");
    // Everything else is filled or checked, so the one cleared field is the only reason for the
    // error.
    for (QCheckBox *boite : fen->findChildren<QCheckBox *>())
        boite->setChecked(true);
    champ(qPrintable(vide))->clear();

    ReponseModale reponse;
    cliquer("Generer");

    QVERIFY(reponse.vue);
    QCOMPARE(reponse.titre, QStringLiteral("Erreur"));
    QCOMPARE(reponse.texte, QStringLiteral("Veuillez remplir les champs obligatoire\n(Ceux avec une etoile)"));
    QCOMPARE(reponse.icone, QMessageBox::Critical);
    QCOMPARE(reponse.boutons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(dialogues().isEmpty());
    // The cleared field must stay empty, and no code dialog may be left behind.
    QVERIFY(champ(qPrintable(vide))->text().isEmpty());
}

void TestFenPrincipale::genereDansUnNouveauDialogue()
{
    // Blanks only still count as filled.
    champ("champTarget")->setText(" ");
    champ("champEboot")->setText(" ");
    champ("champVersion")->setText(" ");
    champ("champObjets")->setText(" ");
    FormulaireMakefile f;
    f.target = f.eboot = f.version = f.objets = " ";

    // Each press shows a dialog of its own, and a closed dialog is freed with its lexer.
    QList<QPointer<QObject>> vus;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(generer(&vus), composerMakefile(f));
        // Each call adds the dialog and its lexer, so after i + 1 presses the list holds 2 × (i +
        // 1) pointers.
        QCOMPARE(vus.size(), 2 * (i + 1));
        QVERIFY(dialogues().isEmpty());
    }
    for (const QPointer<QObject> &objet : vus)
        QVERIFY(objet.isNull());
}

void TestFenPrincipale::chaqueCaseAtteintLeTexte_data()
{
    QTest::addColumn<QString>("boite");
    QTest::addColumn<QString>("extrait");

    QTest::newRow("BUILD_PRX") << "BUILD_PRX" << "BUILD_PRX = 1\n";
    // With libs empty, SDL is attached without a blank, hence "LIBS =-lSDLmain".
    QTest::newRow("SDL") << "SDL" << "LIBS =-lSDLmain";
    QTest::newRow("USE_KERNEL_LIBC") << "USE_KERNEL_LIBC" << "USE_KERNEL_LIBC = 1\n";
    QTest::newRow("USE_KERNEL_LIBS") << "USE_KERNEL_LIBS" << "USE_KERNEL_LIBS = 1\n";
    QTest::newRow("USE_PSPSDK_LIBC") << "USE_PSPSDK_LIBC" << "USE_PSPSDK_LIBC = 1\n";
    QTest::newRow("version") << "Indiquer la version dans le nom de l'eboot"
                             << "PSP_EBOOT_TITLE = Mon jeu 2.5 \n";
    QTest::newRow("ICON0") << "ICON0" << "PSP_EBOOT_ICON = ICON0.PNG\n";
    QTest::newRow("PIC1") << "PIC1" << "PSP_EBOOT_PIC1 = PIC1.PNG\n";
    QTest::newRow("PIC0") << "PIC0" << "PSP_EBOOT_PIC0 = PIC0.PNG\n";
    QTest::newRow("SND0") << "SND0" << "PSP_EBOOT_SND0 = SND0.AT3\n";
    // An empty box name means typing into the libraries field instead of checking a box.
    QTest::newRow("libraries field") << "" << "LIBS = -lpsprtc\n";
}

void TestFenPrincipale::chaqueCaseAtteintLeTexte()
{
    QFETCH(QString, boite);
    QFETCH(QString, extrait);

    remplir();
    // The extract must be absent while only the required fields are filled, which shows it is the
    // box that brings it in.
    QVERIFY(!generer().contains(extrait));
    if (boite.isEmpty())
        champ("champLibs")->setText("-lpsprtc");
    else
        qobject_cast<QCheckBox *>(trouver(boite))->setChecked(true);
    QVERIFY(generer().contains(extrait));
}

void TestFenPrincipale::entreeNeFaitRien()
{
    remplir();
    fen->show();
    QVERIFY(QTest::qWaitForWindowExposed(fen.get()));
    ReponseModale reponse;
    for (const char *nom : champs)
        QTest::keyClick(champ(nom), Qt::Key_Return);
    // The 50 ms wait lets the 10 ms polling timer run several times, so any box opened by Return
    // would be seen.
    QTest::qWait(50);
    QVERIFY(!reponse.vue);
    QVERIFY(dialogues().isEmpty());
}

void TestFenPrincipale::aPropos()
{
    ReponseModale reponse;
    cliquer("A Propos");

    QVERIFY(reponse.vue);
    QCOMPARE(reponse.titre, QStringLiteral("A Propose Quorvel 1.1.1"));
    QCOMPARE(reponse.icone, QMessageBox::Information);
    QCOMPARE(reponse.boutons, QMessageBox::StandardButtons(QMessageBox::Ok));
    const QStringList lignes = reponse.texte.split('\n');
    QCOMPARE(lignes.size(), 4);
    QVERIFY(lignes[0].startsWith("Quorvel 1.1.1 By "));
    // The two middle lines must start with exactly three blanks.
    QVERIFY(lignes[1].startsWith("   ") && lignes[1][3] != ' ');
    QVERIFY(lignes[2].startsWith("   ") && lignes[2][3] != ' ');
    QVERIFY(lignes[3].startsWith("Contact: "));
    // The text must not be taken as rich text, and the box must show it either as plain text or by
    // automatic detection.
    QVERIFY(!Qt::mightBeRichText(reponse.texte));
    QVERIFY(reponse.format == Qt::PlainText || reponse.format == Qt::AutoText);
}

void TestFenPrincipale::quitter_data()
{
    QTest::addColumn<bool>("parLeBouton");
    QTest::newRow("Quitter") << true;
    QTest::newRow("window closed") << false;
}

void TestFenPrincipale::quitter()
{
    QFETCH(bool, parLeBouton);

    fen->show();
    QVERIFY(QTest::qWaitForWindowExposed(fen.get()));
    // The single-shot is posted before exec, so it runs once the application's event loop has
    // started; quitting must then end that loop with code 0.
    QTimer::singleShot(0, [this, parLeBouton] {
        if (parLeBouton)
            cliquer("Quitter");
        else
            fen->close();
    });
    // A local guard, so it cannot fire inside a later test's event loop.
    QTimer garde;
    garde.setSingleShot(true);
    connect(&garde, &QTimer::timeout, [] { QApplication::exit(1); });
    // If the window never quits, the guard ends the loop with 1 after ten seconds, so the
    // comparison fails instead of hanging.
    garde.start(10000);
    QCOMPARE(QApplication::exec(), 0);
}

void TestFenPrincipale::majLanceLeProgramme()
{
    QTemporaryDir travail;
    QVERIFY(travail.isValid());
    const QString trace = travail.filePath("trace");
    // Writes an executable script named "tarnwick" into the temporary folder. When run, it writes
    // to trace its label, argument count, arguments, working directory and an environment
    // variable.
    ecrireTemoin(travail.path(), "tarnwick", trace);
    const QString dossierInitial = QDir::currentPath();
    // The working directory moves to the temporary folder only for the click and is restored right
    // after it, so a failing check cannot leave the process inside a folder that is about to be
    // removed.
    QVERIFY(QDir::setCurrent(travail.path()));

    ReponseModale reponse;
    cliquer("Mises à jour");
    QDir::setCurrent(dossierInitial);

    // The script sleeps 0.3 s before writing, so the trace exists here only if the click waited
    // for the program to end. The program must have run with no arguments and in the temporary
    // folder; pwd -P prints the path with symlinks resolved, hence canonicalPath.
    QCOMPARE(lireTrace(trace).mid(0, 3),
             QStringList({"tarnwick", "0", QDir(travail.path()).canonicalPath()}));
    QTest::qWait(50);
    // No box may appear after a successful run.
    QVERIFY(!reponse.vue);
}

QTEST_MAIN(TestFenPrincipale)
#include "tst_fenprincipale.moc"
