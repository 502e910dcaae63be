/*
 * Serves canned HTTP responses on a local port for the client tests. start listens on a port the
 * system chooses, and routes map exact paths to Response values built by ok, status and redirect.
 * Each accepted connection, wrapped in TLS when useTls gave a certificate, feeds readRequests.
 * readRequests splits out complete request heads, records them, signals requestReceived and passes
 * each one to answer. answer applies the Basic check, the delay or the silence, and send writes
 * the head and body, then closes or holds the connection depending on the length fields.
 */
#include "faultserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace {

QByteArray reasonPhrase(int code)
{
    switch (code) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Codes not listed get a generic word, so the status line keeps its three parts.
    default: return "Status";
    }
}

} // namespace

QByteArray FaultServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        // Names match regardless of case, and when a header repeats, the first match wins.
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

FaultServer::FaultServer(QObject *parent) : QTcpServer(parent) {}

void FaultServer::useTls(const QSslCertificate &certificate, const QSslKey &key)
{
    tlsCertificate = certificate;
    tlsKey = key;
}

bool FaultServer::start()
{
    // Port 0 lets the system pick a free port, which url() reads back through serverPort().
    return listen(QHostAddress::LocalHost, 0);
}

QString FaultServer::url(const QString &path) const
{
    // The scheme follows whether useTls gave a certificate, so redirect targets match the way the
    // server actually listens.
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(tlsCertificate.isNull() ? "http" : "https")
        .arg(serverPort())
        .arg(path);
}

void FaultServer::route(const QByteArray &path, const Response &response)
{
    // insert replaces any earlier response for the same path.
    routes.insert(path, response);
}

FaultServer::Response FaultServer::ok(const QByteArray &body)
{
    Response r;
    r.body = body;
    return r;
}

FaultServer::Response FaultServer::status(int code, const QByteArray &body)
{
    Response r;
    r.status = code;
    r.body = body;
    return r;
}

FaultServer::Response FaultServer::redirect(const QString &location, int code)
{
    Response r = status(code, "moved");
    r.headers.append({QByteArray("Location"), location.toUtf8()});
    return r;
}

void FaultServer::incomingConnection(qintptr socketDescriptor)
{
    QTcpSocket *socket;
    if (tlsCertificate.isNull()) {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(socketDescriptor);
    } else {
        auto *tls = new QSslSocket(this);
        tls->setSocketDescriptor(socketDescriptor);
        tls->setLocalCertificate(tlsCertificate);
        tls->setPrivateKey(tlsKey);
        tls->startServerEncryption();
        socket = tls;
    }
    // Sockets are children of the server and delete themselves once the peer disconnects.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
}

void FaultServer::readRequests(QTcpSocket *socket)
{
    // What has come in so far of the next request's head, kept on the socket.
    QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
    int end;
    // Each head that has arrived whole is answered in order, and a partial head stays in pending
    // until the next read. Request bodies are never read, so any bytes after a head count as the
    // start of the next head.
    while ((end = pending.indexOf("\r\n\r\n")) >= 0) {
        const QList<QByteArray> lines = pending.left(end).split('\n');
        pending.remove(0, end + 4);
        // For example, "GET /a HTTP/1.1" gives method GET and path /a; value() returns empty parts
        // when the line is malformed.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = first.value(0);
        request.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            // colon > 0 skips lines with no name, and trimmed also removes the \r left behind by
            // splitting on \n.
            if (colon > 0)
                request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        received.append(request);
        emit requestReceived(request.path);
        answer(socket, request);
    }
    socket->setProperty("pending", pending);
}

void FaultServer::answer(QTcpSocket *socket, const Request &request)
{
    // A path with no route gets a 404 with a short body.
    Response response = routes.value(request.path, status(404, "not found"));
    if (!response.user.isEmpty()) {
        const QByteArray expected = "Basic " + (response.user + ':' + response.password).toBase64();
        // Only an exact match of the encoded value passes; anything else turns the route into a
        // 401 with a Basic challenge.
        if (request.header("Authorization") != expected) {
            response = status(401, "unauthorized");
            response.headers.append({QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"fault\"")});
        }
    }
    if (response.silent)
        return;
    if (response.delayMs > 0) {
        // The QPointer becomes null if the socket is deleted during the delay, and the timer
        // checks for that before sending.
        const QPointer<QTcpSocket> target = socket;
        QTimer::singleShot(response.delayMs, this, [this, target, path = request.path, response] {
            if (target && target->state() == QAbstractSocket::ConnectedState)
                send(target, path, response);
            else
                emit responseEnded(path);
        });
    } else {
        send(socket, request.path, response);
    }
}

void FaultServer::send(QTcpSocket *socket, const QByteArray &path, const Response &response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                      + reasonPhrase(response.status) + "\r\n";
    if (response.contentLength == NoLength) {
        head += "Connection: close\r\n";
    } else {
        // A contentLength below zero means the body size is used; a larger value lets a test
        // promise bytes that are never sent.
        const qint64 length = response.contentLength < 0 ? response.body.size() : response.contentLength;
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    socket->write(head + "\r\n");
    socket->write(response.body);
    // Returning here skips both the disconnect and responseEnded, leaving the body incomplete on
    // an open connection.
    if (response.stallAfterBody)
        return;
    // With no length, or a length beyond the body, closing the connection is what ends the
    // response for the client.
    if (response.contentLength == NoLength || response.contentLength > response.body.size())
        socket->disconnectFromHost();
    emit responseEnded(path);
}
