#include "httpclient.h"

#include <QAuthenticator>
#include <QFileDevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QQueue>
#include <QSslError>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>

namespace {

// Bounds what the reply holds between two readyRead: the body goes to the
// device as it comes, whatever its size.
constexpr qint64 ReadBufferSize = 256 * 1024;
constexpr int DefaultTransferTimeoutMs = 30000;
// How much of a file body is handed to the disk at a time while it arrives.
constexpr qint64 WritebackStep = 8 * 1024 * 1024;

struct Request
{
    enum Kind { Host, User, Get };
    Kind kind;
    int id;
    QString host;
    HttpClient::ConnectionMode mode = HttpClient::ConnectionModeHttp;
    quint16 port = 0;
    QString user, password;
    QString path;
    QPointer<QIODevice> device;
};

QString deviceName(const QIODevice *device)
{
    if (const auto *file = qobject_cast<const QFileDevice *>(device))
        return file->fileName();
    return QStringLiteral("the download device");
}

// Why a write or flush failed. After a short write a file device keeps no text
// of its own and shows "Unknown error"; the system's reason is then in errno,
// which the caller cleared before the call and saved right after it.
QString writeFailure(const QIODevice *device, int savedErrno)
{
    const QString text = device->errorString();
    if (savedErrno != 0 && text == QIODevice::tr("Unknown error"))
        return qt_error_string(savedErrno);
    return text;
}

// Whether a status error of Qt says no more than the HTTP status itself.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

} // namespace

class HttpClient::Private
{
public:
    explicit Private(HttpClient *q) : q(q) {}

    int enqueue(Request request);
    QUrl origin() const;
    bool isOrigin(const QUrl &url) const;
    void startNext();
    void startGet(const Request &request);
    void writeBody();
    void pushToDisk();
    bool flushDevice();
    void failWrite(int savedErrno);
    void finishReply();
    bool failOnStatus();
    void failOnError();
    void fail(const QString &text);
    void finish(bool error);
    void dropReply();

    HttpClient *q;
    QNetworkAccessManager manager;
    QQueue<Request> queue;
    int lastId = 0;
    bool running = false;
    int currentId = 0;

    // State set by the host and user requests once they are reached.
    QString host;
    ConnectionMode mode = ConnectionModeHttp;
    quint16 port = 0;
    QString user, password;

    QNetworkReply *reply = nullptr;
    QPointer<QIODevice> device;
    qint64 writebackEnd = 0;
    bool challenged = false;
    QStringList sslErrors;

    int transferTimeoutMs = DefaultTransferTimeoutMs;
    QString error;
};

int HttpClient::Private::enqueue(Request request)
{
    request.id = ++lastId;
    queue.enqueue(request);
    // Never from inside the call that queued it: reports come from the event loop.
    QMetaObject::invokeMethod(q, [this] { startNext(); }, Qt::QueuedConnection);
    return request.id;
}

// Scheme, host and port of the current host request.
QUrl HttpClient::Private::origin() const
{
    QUrl url;
    url.setScheme(mode == ConnectionModeHttps ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(host);
    if (port != 0)
        url.setPort(port);
    return url;
}

bool HttpClient::Private::isOrigin(const QUrl &url) const
{
    const QUrl own = origin();
    const int defaultPort = mode == ConnectionModeHttps ? 443 : 80;
    return url.scheme() == own.scheme() && url.host() == own.host()
        && url.port(defaultPort) == own.port(defaultPort);
}

void HttpClient::Private::startNext()
{
    if (running || queue.isEmpty())
        return;
    const Request request = queue.dequeue();
    running = true;
    currentId = request.id;
    switch (request.kind) {
    case Request::Host:
        host = request.host;
        mode = request.mode;
        port = request.port;
        // Credentials belong to the host they were given for: a new host starts without.
        user.clear();
        password.clear();
        manager.clearAccessCache();
        finish(false);
        break;
    case Request::User:
        if (request.user != user || request.password != password)
            manager.clearAccessCache(); // forget credentials cached for earlier requests
        user = request.user;
        password = request.password;
        finish(false);
        break;
    case Request::Get:
        startGet(request);
        break;
    }
}

void HttpClient::Private::startGet(const Request &request)
{
    if (host.isEmpty()) {
        fail(QStringLiteral("No host name given"));
        return;
    }
    QUrl url = origin();
    // The caller has already percent-encoded the path: keep its escapes as they are.
    url.setPath(request.path.isEmpty() ? QStringLiteral("/") : request.path, QUrl::TolerantMode);
    if (!url.isValid()) {
        fail(QStringLiteral("Invalid address %1: %2").arg(url.toDisplayString(), url.errorString()));
        return;
    }

    QNetworkRequest networkRequest(url);
    networkRequest.setRawHeader("Connection", "Keep-Alive");
    // Without it Qt asks for gzip and deflate and stores the decoded body, not the server's file.
    networkRequest.setRawHeader("Accept-Encoding", "identity");
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::NoLessSafeRedirectPolicy);
    networkRequest.setTransferTimeout(transferTimeoutMs);

    device = request.device;
    writebackEnd = 0;
    challenged = false;
    sslErrors.clear();
    reply = manager.get(networkRequest);
    reply->setReadBufferSize(ReadBufferSize);
    QObject::connect(reply, &QNetworkReply::readyRead, q, [this] { writeBody(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, q, [this](qint64 done, qint64 total) {
        if (failOnStatus())
            return;
        const bool announced = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
        emit q->dataReadProgress(done, announced ? qMax<qint64>(total, 0) : 0);
    });
    QObject::connect(reply, &QNetworkReply::sslErrors, q, [this](const QList<QSslError> &errors) {
        for (const QSslError &e : errors)
            sslErrors.append(e.errorString());
    });
    QObject::connect(reply, &QNetworkReply::finished, q, [this] { finishReply(); });
}

void HttpClient::Private::writeBody()
{
    if (failOnStatus())
        return;
    const QByteArray chunk = reply->readAll();
    if (!device)
        return;
    errno = 0;
    if (device->write(chunk) != chunk.size()) {
        failWrite(errno);
        return;
    }
    pushToDisk();
}

// A file body goes to the disk while it arrives, not all at once in the final
// sync that makes it durable: each new step's writeback starts at once.
void HttpClient::Private::pushToDisk()
{
    auto *file = qobject_cast<QFileDevice *>(device.data());
    if (!file || file->handle() < 0)
        return;
    const qint64 written = file->pos();
    if (written - writebackEnd < WritebackStep || !flushDevice())
        return;
    const int fd = file->handle();
    ::sync_file_range(fd, writebackEnd, written - writebackEnd, SYNC_FILE_RANGE_WRITE);
    writebackEnd = written;
}

// Hands what a file device still buffers to the system, so that a failure is
// reported here with its reason rather than later by the device's owner.
bool HttpClient::Private::flushDevice()
{
    auto *file = qobject_cast<QFileDevice *>(device.data());
    if (!file)
        return true;
    errno = 0;
    if (file->flush())
        return true;
    failWrite(errno);
    return false;
}

void HttpClient::Private::failWrite(int savedErrno)
{
    fail(QStringLiteral("Cannot write to %1: %2").arg(deviceName(device), writeFailure(device, savedErrno)));
}

// A final response of 300 or more is no body to keep: an error status, or a
// redirect that the policy did not follow.
bool HttpClient::Private::failOnStatus()
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 300)
        return false;
    // The status may be that of a redirect that Qt followed before failing
    // (too many redirects, TLS, insecure target): name that failure instead.
    // A redirect without a target is the status's own fault, which Qt calls
    // an unknown protocol.
    const bool targetless = reply->error() == QNetworkReply::ProtocolUnknownError
                            && !reply->hasRawHeader("Location");
    if (!targetless && !isStatusError(reply->error())) {
        failOnError();
        return true;
    }
    QString text = QStringLiteral("HTTP %1 %2")
                       .arg(status)
                       .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                       .trimmed();
    if (status == 401)
        text = QStringLiteral("Authentication required (%1)").arg(text);
    else if (status < 400)
        text = QStringLiteral("Redirect not followed (%1)").arg(text);
    fail(text);
    return true;
}

void HttpClient::Private::finishReply()
{
    if (failOnStatus())
        return;
    if (reply->error() == QNetworkReply::NoError) {
        if (flushDevice())
            finish(false);
        return;
    }
    failOnError();
}

void HttpClient::Private::failOnError()
{
    switch (reply->error()) {
    case QNetworkReply::OperationCanceledError:
        // Only the transfer timeout cancels a reply that is still ours.
        fail(QStringLiteral("Transfer timed out: nothing received for %1 s")
                 .arg(transferTimeoutMs / 1000.0));
        return;
    case QNetworkReply::SslHandshakeFailedError:
        fail(sslErrors.isEmpty() ? reply->errorString()
                                 : QStringLiteral("%1 (%2)").arg(reply->errorString(),
                                                                 sslErrors.join(QStringLiteral("; "))));
        return;
    default:
        fail(reply->errorString());
        return;
    }
}

void HttpClient::Private::fail(const QString &text)
{
    error = text;
    finish(true);
}

void HttpClient::Private::finish(bool failed)
{
    dropReply();
    running = false;
    QMetaObject::invokeMethod(q, [this] { startNext(); }, Qt::QueuedConnection);
    emit q->requestFinished(currentId, failed);
}

void HttpClient::Private::dropReply()
{
    if (!reply)
        return;
    QNetworkReply *old = reply;
    reply = nullptr;
    device = nullptr;
    old->disconnect(q);
    // Deleting the reply stops its transfer; abort() here would race with an
    // error report that Qt may already have posted for it.
    old->deleteLater();
}

HttpClient::HttpClient(QObject *parent) : QObject(parent), d(new Private(this))
{
    connect(&d->manager, &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply *reply, QAuthenticator *authenticator) {
                // A second challenge for the same request means the credentials were
                // refused, and a redirect to another origin gets none: answer nothing
                // so that the request fails.
                if (reply != d->reply || d->challenged || d->user.isEmpty() || !d->isOrigin(reply->url()))
                    return;
                d->challenged = true;
                authenticator->setUser(d->user);
                authenticator->setPassword(d->password);
            });
}

HttpClient::~HttpClient()
{
    d->dropReply();
    delete d;
}

int HttpClient::setHost(const QString &hostName, ConnectionMode mode, quint16 port)
{
    Request request{};
    request.kind = Request::Host;
    request.host = hostName;
    request.mode = mode;
    request.port = port;
    return d->enqueue(request);
}

int HttpClient::setUser(const QString &userName, const QString &password)
{
    Request request{};
    request.kind = Request::User;
    request.user = userName;
    request.password = password;
    return d->enqueue(request);
}

int HttpClient::get(const QString &path, QIODevice *to)
{
    Request request{};
    request.kind = Request::Get;
    request.path = path;
    request.device = to;
    return d->enqueue(request);
}

void HttpClient::abort()
{
    d->queue.clear();
    d->dropReply();
    d->running = false;
}

QString HttpClient::errorString() const
{
    return d->error;
}

void HttpClient::setTransferTimeout(int milliseconds)
{
    d->transferTimeoutMs = milliseconds;
}
