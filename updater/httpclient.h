#ifndef HTTPCLIENT_H
#define HTTPCLIENT_H

#include <QObject>
#include <QString>

class QIODevice;

// The updater's HTTP client: a queue of requests run one after the other over
// QNetworkAccessManager. Every call queues one request and answers its
// identifier at once; each request, host and user requests included, ends with
// exactly one requestFinished(id, error), in queue order.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    enum ConnectionMode { ConnectionModeHttp, ConnectionModeHttps };

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // Port 0 means the mode's default (80 or 443).
    int setHost(const QString &hostName, ConnectionMode mode, quint16 port = 0);
    // Credentials answered to an authentication challenge of the current host's
    // origin only (scheme, host, port); never put in a URL. A host request drops them.
    int setUser(const QString &userName, const QString &password = QString());
    // GET of an encoded path on the current host; the body is written to `to`
    // chunk by chunk as it arrives. The device is not owned.
    int get(const QString &path, QIODevice *to);

    // Drops the running and every queued request without any further signal for them.
    void abort();

    // Text of the last error; never holds a password.
    QString errorString() const;

    // A transfer that receives nothing for this long fails (default 30 s).
    void setTransferTimeout(int milliseconds);

signals:
    void requestFinished(int id, bool error);
    // Body bytes so far and the expected total; total is 0 when unknown.
    void dataReadProgress(qint64 done, qint64 total);

private:
    class Private;
    Private *d;
};

#endif
