#ifndef WINDOWPROBE_H
#define WINDOWPROBE_H

#include <QString>

class QProgressBar;
class QPushButton;
class QWidget;

// Reaches the updater window's widgets and private slots the way a user or
// the HTTP client would.
QPushButton *buttonLabelled(const QWidget *window, const QString &label);
QProgressBar *progressBarOf(const QWidget *window);
void click(const QWidget *window, const QString &label);
bool returnCheckMaj(QWidget *window);
void reportProgress(QWidget *window, qint64 bytesRead, qint64 totalBytes);

#endif
