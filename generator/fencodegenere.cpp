/*
 * A dialog that shows the given Makefile text in a QScintilla editor with the Makefile lexer and
 * line numbers, and closes, as accepted, on its one button.
 */
#include "fencodegenere.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <Qsci/qscilexermakefile.h>
#include <Qsci/qsciscintilla.h>

FenCodeGenere::FenCodeGenere(const QString &code, QWidget *parent)
    : QDialog(parent)
{
    // The editor only refers to its lexer; the dialog owns it so both go together.
    lexer = new QsciLexerMakefile(this);
    editeur = new QsciScintilla;
    editeur->setText(code);
    editeur->setLexer(lexer);
    editeur->setMarginLineNumbers(1, true);
    // Margin 1 is sized to the text "----", wide enough for four digits.
    editeur->setMarginWidth(1, QStringLiteral("----"));

    boutonFermer = new QPushButton("Fermer");

    auto *layout = new QVBoxLayout;
    layout->addWidget(editeur);
    layout->addWidget(boutonFermer);

    setWindowTitle("Quorvel 1.1.1");
    resize(350, 450);
    setLayout(layout);

    connect(boutonFermer, &QPushButton::clicked, this, &QDialog::accept);
}
