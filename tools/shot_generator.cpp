// Saves pictures of quorvel's main window and of a generated Makefile in its
// dialog, for the README. Usage: shot_generator <output folder>
#include "fenprincipale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImageWriter>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

namespace {

// Grabs the widget as it is rendered. The image format follows the file's suffix. On failure it
// prints the writer's reason and returns false.
bool enregistrer(QWidget *widget, const QString &chemin)
{
    QImageWriter writer(chemin);
    if (writer.write(widget->grab().toImage()))
        return true;
    std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(chemin), qPrintable(writer.errorString()));
    return false;
}

// Searches every button, check boxes included, for exact text. Unknown text aborts the program.
QAbstractButton *bouton(QWidget *fenetre, const QString &texte)
{
    const auto boutons = fenetre->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : boutons)
        if (b->text() == texte)
            return b;
    qFatal("no button %s", qPrintable(texte));
}

} // namespace

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless the caller chose one, so no display is needed. This must
    // be set before QApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication has taken Qt's own options out of argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "Usage: shot_generator <output folder>\n");
        return 2;
    }
    const QDir sortie(QString::fromLocal8Bit(argv[1]));

    FenPrincipale fenetre;
    const struct { const char *champ, *texte; } valeurs[] = {
        {"champTarget", "monjeu"},
        {"champEboot", "Mon jeu"},
        {"champVersion", "1.0"},
        {"champObjets", "main.o graphics.o"},
        {"champLibs", "-lpsprtc"},
    };
    for (const auto &v : valeurs)
        fenetre.findChild<QLineEdit *>(v.champ)->setText(v.texte);
    for (const char *texte : {"Indiquer la version dans le nom de l'eboot", "ICON0", "PIC1", "SDL"})
        bouton(&fenetre, texte)->setChecked(true);
    fenetre.show();
    // Lets the shown window lay itself out and paint before the grab.
    QApplication::processEvents();
    bool ok = enregistrer(&fenetre, sortie.filePath("quorvel-main.png"));

    // The dialog is modal: take its picture from inside its own event loop.
    QTimer::singleShot(0, [&ok, &sortie] {
        QWidget *dialogue = QApplication::activeModalWidget();
        // ok ends false if there is no modal dialog, or if either picture failed.
        ok = dialogue && enregistrer(dialogue, sortie.filePath("quorvel-makefile.png")) && ok;
        if (dialogue)
            dialogue->close();
    });
    // The click opens the modal dialog and blocks in its loop. The timer fires there, and closing
    // the dialog ends the click.
    bouton(&fenetre, "Generer")->click();
    // No app.exec() runs: the exit code reflects the two pictures only.
    return ok ? 0 : 1;
}
