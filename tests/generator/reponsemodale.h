#ifndef REPONSEMODALE_H
#define REPONSEMODALE_H

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>

// Waits for the next modal box or dialog, records what it shows, then lets
// `action` close it (by default like the title bar's close button).
class ReponseModale
{
public:
    explicit ReponseModale(std::function<void(QWidget *)> action = [](QWidget *w) { w->close(); })
    {
        QObject::connect(&minuterie, &QTimer::timeout, [this, action] {
            QWidget *fenetre = QApplication::activeModalWidget();
            if (!fenetre)
                return;
            minuterie.stop();
            vue = true;
            titre = fenetre->windowTitle();
            if (auto *boite = qobject_cast<QMessageBox *>(fenetre)) {
                texte = boite->text();
                icone = boite->icon();
                boutons = boite->standardButtons();
                format = boite->textFormat();
            }
            action(fenetre);
        });
        minuterie.start(10);
    }

    bool vue = false;
    QString titre;
    QString texte;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QMessageBox::StandardButtons boutons;
    Qt::TextFormat format = Qt::AutoText;

private:
    QTimer minuterie;
};

#endif
