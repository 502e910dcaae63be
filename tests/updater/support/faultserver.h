#ifndef FAULTSERVER_H
#define FAULTSERVER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

// A small HTTP/1.1 server on 127.0.0.1 (free port) for tests: each path gets a
// scripted response that may be delayed, stalled, cut short, a redirect or a
// Basic authentication challenge. Every request it reads is recorded.
class FaultServer : public QTcpServer
{
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // No Content-Length: the body ends when the server closes the connection.
    static constexpr qint64 NoLength = -2;

    struct Response
    {
        int status = 200;
        Headers headers;               // extra headers, sent as given
        QByteArray body;
        qint64 contentLength = -1;     // -1: the body's size; larger than the body: cut short
        int delayMs = 0;               // wait this long before answering
        bool silent = false;           // answer nothing at all and keep the connection open
        bool stallAfterBody = false;   // after the body send nothing more, connection kept open
        QByteArray user, password;     // user set: Basic credentials required, else a 401 challenge
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;               // request target as received (still percent-encoded)
        Headers headers;
        // Value of the first header of that name (case-insensitive); empty when missing.
        QByteArray header(const QByteArray &name) const;
    };

    explicit FaultServer(QObject *parent = nullptr);

    // Serves https with this certificate and key; call before start().
    void useTls(const QSslCertificate &certificate, const QSslKey &key);
    // Listens on 127.0.0.1 on a free port.
    bool start();
    // "http(s)://127.0.0.1:<port>" followed by the path.
    QString url(const QString &path = QString()) const;
    quint16 port() const { return serverPort(); }

    // The response for a request target (exact match); unknown paths get a 404.
    void route(const QByteArray &path, const Response &response);

    static Response ok(const QByteArray &body);
    static Response status(int code, const QByteArray &body = QByteArray());
    static Response redirect(const QString &location, int code = 302);

    QList<Request> requests() const { return received; }

signals:
    void requestReceived(const QByteArray &path);
    // The response to a request has come to its scripted end: written in full or
    // cut short, or its delay ran out after the client had gone. Never for a
    // silent or stalled response.
    void responseEnded(const QByteArray &path);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void readRequests(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    void send(QTcpSocket *socket, const QByteArray &path, const Response &response);

    QHash<QByteArray, Response> routes;
    QList<Request> received;
    QSslCertificate tlsCertificate;
    QSslKey tlsKey;
};

#endif
