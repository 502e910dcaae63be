#ifndef FENCODEGENERE_H
#define FENCODEGENERE_H

#include <QDialog>

class QPushButton;
class QsciLexerMakefile;
class QsciScintilla;

// Shows a composed Makefile, coloured and with line numbers.
class FenCodeGenere : public QDialog
{
public:
    FenCodeGenere(const QString &code, QWidget *parent);

private:
    QsciScintilla *editeur;
    QsciLexerMakefile *lexer;
    QPushButton *boutonFermer;
};

#endif
