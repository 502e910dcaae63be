#include "window.h"

#include "downloadfile.h"
#include "downloadtarget.h"
#include "httpclient.h"
#include "updatesettings.h"
#include "versions.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <climits>

Window::Window(QWidget *parent)
    : QWidget(parent)
{
    // Set for the whole program, even over -style; without the plugin Qt's default stays.
    if (QStyle *plastique = QStyleFactory::create(QStringLiteral("plastique")))
        QApplication::setStyle(plastique);

    grid = new QGridLayout;
    httpClient = new HttpClient(this);
    setLayout(grid);
    setWindowTitle(tr("Tarnwick 0.0.1"));
    resize(300, 200);

    auto *checkGroup = new QGroupBox(tr("Chercher les mises à jour"));
    auto *checkButton = new QPushButton(tr("Chercher"));
    auto *checkLayout = new QVBoxLayout;
    checkLayout->addWidget(checkButton);
    checkGroup->setLayout(checkLayout);
    grid->addWidget(checkGroup, 0, 0);

    auto *installGroup = new QGroupBox(tr("Installer les mises à jour"));
    auto *installButton = new QPushButton(tr("Installer"));
    auto *installLayout = new QVBoxLayout;
    progressBar = new QProgressBar;
    installLayout->addWidget(installButton);
    installLayout->addWidget(progressBar, 1);
    installGroup->setLayout(installLayout);
    grid->addWidget(installGroup, 1, 0);

    connect(checkButton, SIGNAL(clicked()), this, SLOT(check_maj()));
    connect(installButton, SIGNAL(clicked()), this, SLOT(update_maj()));
    connect(httpClient, SIGNAL(requestFinished(int,bool)), this, SLOT(httpRequestFinished(int,bool)));
    connect(httpClient, SIGNAL(dataReadProgress(qint64,qint64)),
            this, SLOT(updateDataReadProgress(qint64,qint64)));
}

Window::~Window()
{
    abandonDownload();
}

void Window::check_maj()
{
    startDownload("site_maj", true);
}

void Window::update_maj()
{
    if (!return_check_maj()) {
        inform(tr("Erreur"), tr("Veuillez recherche les mises à jour"));
        return;
    }
    startDownload("site_up", false);
}

void Window::startDownload(const char *key, bool versionCheck)
{
    QString url;
    QString problem;
    if (!readUpdateUrl(key, &url, &problem)) {
        inform(tr("Erreur"), tr("Erreur Telechargement: %1.").arg(problem));
        return;
    }
    const DownloadTarget target = downloadTargetFor(url);
    if (!target.problem.isEmpty()) {
        inform(tr("Erreur"), tr("Erreur Telechargement: %1.").arg(target.problem));
        return;
    }
    abandonDownload();

    checkMarker = versionCheck ? target.fileName : QStringLiteral("26");
    downloadName = target.localName;
    checking = versionCheck;

    // The body goes to a new file beside the target, which is only replaced
    // when the download succeeds.
    downloadFile = new DownloadFile(downloadName);
    if (!downloadFile->open()) {
        const QString reason = downloadFile->errorString();
        delete downloadFile;
        downloadFile = nullptr;
        inform(tr("HTTP"), tr("Unable to save the file %1: %2.").arg(downloadName, reason));
        return;
    }

    httpClient->setHost(target.host, target.mode, target.port);
    if (!target.user.isEmpty())
        httpClient->setUser(target.user, target.password);
    requestId = httpClient->get(target.path, downloadFile->device());
}

void Window::abandonDownload()
{
    if (!downloadFile)
        return;
    httpClient->abort();
    delete downloadFile; // an uncommitted file takes its new content with it
    downloadFile = nullptr;
    clearProgress();
}

void Window::httpRequestFinished(int requestId, bool error)
{
    if (requestId != this->requestId || !downloadFile)
        return;

    DownloadFile *file = downloadFile;
    downloadFile = nullptr;
    QString failure;
    if (error)
        failure = httpClient->errorString();
    else if (!file->commit())
        failure = tr("impossible d'enregistrer %1: %2").arg(downloadName, file->errorString());
    delete file; // an uncommitted file takes its new content with it

    if (!failure.isEmpty()) {
        // A failed check leaves no version file to compare, whatever name the
        // address gave its download: "Installer" waits for a check that
        // succeeds. The download's own earlier file stays, as after any
        // failed download.
        if (checking)
            QFile::remove(QString::fromLatin1(kOfferedVersionFile));
        clearProgress();
        inform(tr("Erreur"), tr("Erreur Telechargement: %1.").arg(failure));
        return;
    }
    showProgressDone();
    if (downloadName == checkMarker)
        showVerdict();
}

VersionCheck Window::checkVersions() const
{
    return compareVersionFiles(QString::fromLatin1(kInstalledVersionFile),
                               QString::fromLatin1(kOfferedVersionFile));
}

void Window::showVerdict()
{
    const VersionCheck check = checkVersions();
    switch (check.verdict) {
    case Verdict::Newer:
        inform(tr("Info"), tr("Une nouvelle version est disponible"));
        break;
    case Verdict::NotNewer:
        inform(tr("Info"), tr("La derniere version est installée"));
        break;
    case Verdict::Unreadable:
        inform(tr("Erreur"), tr("Impossible de comparer les versions: %1.").arg(check.problem));
        break;
    case Verdict::NoVersion:
        inform(tr("Erreur"), tr("Impossible de comparer les versions: %1 ne contient aucun numéro de version.")
                                 .arg(check.problem));
        break;
    }
}

void Window::updateDataReadProgress(qint64 bytesRead, qint64 totalBytes)
{
    // The bar counts in int: halve both figures until the total fits.
    int shift = 0;
    while ((totalBytes >> shift) > INT_MAX)
        ++shift;
    progressBar->setMaximum(int(totalBytes >> shift));
    progressBar->setValue(int(qMin<qint64>(bytesRead >> shift, INT_MAX)));
}

// The bar as a new window shows it: empty, not busy.
void Window::clearProgress()
{
    progressBar->setRange(0, 100);
    progressBar->reset();
}

// Full, also after a download whose size was not announced (a busy bar).
void Window::showProgressDone()
{
    if (progressBar->maximum() == 0)
        progressBar->setMaximum(qMax(progressBar->value(), 1));
    progressBar->setValue(progressBar->maximum());
}

bool Window::return_check_maj()
{
    return checkVersions().verdict == Verdict::Newer;
}

void Window::inform(const QString &title, const QString &text)
{
    QMessageBox::information(this, title, text);
}
