#ifndef BOXCATCHER_H
#define BOXCATCHER_H

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

// Answers every modal message box as it opens and records what it showed.
class BoxCatcher : public QObject
{
    Q_OBJECT

public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    explicit BoxCatcher(QObject *parent = nullptr);

    QList<Box> boxes;

private slots:
    void answer();

private:
    QTimer timer;
};

#endif
