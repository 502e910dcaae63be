/*
 * Finds the updater window's widgets by type or button text. It calls private slots by name
 * through Qt's meta-object system, with a direct connection, so each slot has run when the call
 * returns.
 */
#include "windowprobe.h"

#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>

QPushButton *buttonLabelled(const QWidget *window, const QString &label)
{
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->text() == label)
            return button;
    // An unknown label aborts the whole test program rather than returning null.
    qFatal("no button %s", qPrintable(label));
}

QProgressBar *progressBarOf(const QWidget *window)
{
    return window->findChild<QProgressBar *>();
}

void click(const QWidget *window, const QString &label)
{
    buttonLabelled(window, label)->click();
}

bool returnCheckMaj(QWidget *window)
{
    bool newer = false;
    // `newer` stays false if the slot cannot be invoked.
    QMetaObject::invokeMethod(window, "return_check_maj", Qt::DirectConnection, Q_RETURN_ARG(bool, newer));
    return newer;
}

void reportProgress(QWidget *window, qint64 bytesRead, qint64 totalBytes)
{
    QMetaObject::invokeMethod(window, "updateDataReadProgress", Qt::DirectConnection,
                              Q_ARG(qint64, bytesRead), Q_ARG(qint64, totalBytes));
}
