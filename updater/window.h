#ifndef WINDOW_H
#define WINDOW_H

#include <QString>
#include <QWidget>

class DownloadFile;
class HttpClient;
class QGridLayout;
class QProgressBar;
struct VersionCheck;

// The updater's one window: looks for a newer version and downloads the update.
class Window : public QWidget
{
    Q_OBJECT

public:
    explicit Window(QWidget *parent = nullptr);
    ~Window() override;

private slots:
    void check_maj();
    void updateDataReadProgress(qint64 bytesRead, qint64 totalBytes);
    void httpRequestFinished(int requestId, bool error);
    bool return_check_maj();
    void update_maj();

private:
    void startDownload(const char *key, bool versionCheck);
    void abandonDownload();
    void clearProgress();
    void showProgressDone();
    VersionCheck checkVersions() const;
    void showVerdict();
    void inform(const QString &title, const QString &text);

    QGridLayout *grid;
    QProgressBar *progressBar;
    DownloadFile *downloadFile = nullptr;
    HttpClient *httpClient;
    QString downloadName;
    QString checkMarker;
    int requestId = 0;
    bool checking = false; // the running or last download is a version check
};

#endif
