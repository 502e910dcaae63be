/*
 * Starts the Qt application, shows the updater's one window, and runs events until it closes.
 */
#include "window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Window window;
    window.show();
    return app.exec();
}
