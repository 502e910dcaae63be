/*
 * Creates the application, shows the generator's form and returns when its event loop ends.
 */
#include "fenprincipale.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    FenPrincipale fenetre;
    fenetre.show();
    return app.exec();
}
