// Saves a picture of tarnwick's window, a download under way, for the README.
// Usage: shot_updater <output folder>  (writes tarnwick.png there)
#include "window.h"

#include <QApplication>
#include <QDir>
#include <QImageWriter>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: shot_updater <output folder>\n");
        return 2;
    }
    const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("tarnwick.png"));

    Window window;
    // The bar as the HTTP client's progress report leaves it, 42 % of 12 MB read.
    QMetaObject::invokeMethod(&window, "updateDataReadProgress", Qt::DirectConnection,
                              Q_ARG(qint64, 5040000), Q_ARG(qint64, 12000000));
    window.show();
    QApplication::processEvents();

    QImageWriter writer(path);
    if (!writer.write(window.grab().toImage())) {
        std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
