/*
 * Opens FenCodeGenere, the dialog that shows generated Makefile text, and checks its editor setup,
 * how it closes and that the editor's lexer is destroyed with it. editeurDe finds the dialog's
 * QsciScintilla child, and ReponseModale answers the modal loop that exec starts.
 */
#include "compositionmakefile.h"
#include "fencodegenere.h"
#include "reponsemodale.h"

#include <Qsci/qscilexermakefile.h>
#include <Qsci/qsciscintilla.h>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <memory>

class TestFenCodeGenere : public QObject
{
    Q_OBJECT

private slots:
    void afficheLeTexte();
    void fermeture_data();
    void fermeture();
    void lexerLibereAvecLeDialogue();

private:
    static QsciScintilla *editeurDe(QWidget *dialogue) { return dialogue->findChild<QsciScintilla *>(); }
};

void TestFenCodeGenere::afficheLeTexte()
{
    FormulaireMakefile f;
    f.target = f.eboot = f.version = f.objets = "x";
    f.sdl = true;
    const QString texte = composerMakefile(f);
    QWidget parent;
    FenCodeGenere dialogue(texte, &parent);

    QsciScintilla *editeur = editeurDe(&dialogue);
    QVERIFY(editeur);
    QCOMPARE(editeur->text(), texte);
    // SDL adds the second library line, so the 17 lines of a required-only form become 18.
    QCOMPARE(editeur->lines(), 18);
    QVERIFY(qobject_cast<QsciLexerMakefile *>(editeur->lexer()));
    QVERIFY(editeur->marginLineNumbers(1));
    // The line-number margin must be exactly as wide as "----" drawn in the line-number style,
    // which is room for four characters.
    const long largeur = editeur->SendScintilla(QsciScintilla::SCI_TEXTWIDTH,
                                                QsciScintilla::STYLE_LINENUMBER, "----");
    QVERIFY(largeur > 0);
    QCOMPARE(long(editeur->marginWidth(1)), largeur);
    QVERIFY(!editeur->isReadOnly());

    QCOMPARE(dialogue.windowTitle(), QStringLiteral("Quorvel 1.1.1"));
    QCOMPARE(dialogue.size(), QSize(350, 450));
    QCOMPARE(dialogue.parentWidget(), &parent);
    QVERIFY(dialogue.isWindow());
}

void TestFenCodeGenere::fermeture_data()
{
    QTest::addColumn<bool>("parFermer");
    QTest::addColumn<int>("resultat");

    QTest::newRow("Fermer") << true << int(QDialog::Accepted);
    QTest::newRow("title bar close") << false << int(QDialog::Rejected);
}

void TestFenCodeGenere::fermeture()
{
    QFETCH(bool, parFermer);
    QFETCH(int, resultat);

    QWidget parent;
    parent.show();
    FenCodeGenere dialogue("TARGET = x", &parent);
    // It is created before exec because exec blocks; its timer then fires inside the dialog's own
    // event loop. The action clicks "Fermer" when asked, and otherwise closes the dialog as the
    // title bar would.
    ReponseModale reponse([parFermer](QWidget *w) {
        QPushButton *bouton = w->findChild<QPushButton *>();
        if (parFermer && bouton && bouton->text() == "Fermer")
            bouton->click();
        else
            w->close();
    });
    // "Fermer" accepts the dialog; a plain close rejects it.
    QCOMPARE(dialogue.exec(), resultat);
    QVERIFY(reponse.vue);
    QVERIFY(dialogue.isHidden());
}

void TestFenCodeGenere::lexerLibereAvecLeDialogue()
{
    auto dialogue = std::make_unique<FenCodeGenere>("OBJS = a.o", nullptr);
    // A QPointer becomes null when its lexer is destroyed, so the check after reset shows that
    // deleting the dialog deletes the lexer.
    QPointer<QsciLexer> lexer = editeurDe(dialogue.get())->lexer();
    QVERIFY(lexer);
    dialogue.reset();
    QVERIFY(lexer.isNull());
}

QTEST_MAIN(TestFenCodeGenere)
#include "tst_fencodegenere.moc"
