#include "downloadtarget.h"

#include <QUrl>

namespace {

// QUrl's reason without the source text that it appends, which may hold a password.
QString urlReason(const QUrl &url)
{
    const QString text = url.errorString();
    return text.left(text.indexOf(QLatin1String("; source was")));
}

} // namespace

DownloadTarget downloadTargetFor(const QString &urlText)
{
    const QUrl url(urlText, QUrl::TolerantMode);
    DownloadTarget target{};
    // An empty address is no error here: it names no host, which the client reports.
    if (!url.isEmpty() && !url.isValid()) {
        target.problem = QStringLiteral("adresse invalide: %1").arg(urlReason(url));
        return target;
    }
    const QString scheme = url.scheme().toLower();
    if (!scheme.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Anything else would go out as plain HTTP, to a port meant for another protocol.
        target.problem = QStringLiteral("schéma %1 non pris en charge (http ou https seulement)").arg(scheme);
        return target;
    }
    const QString path = url.path(QUrl::FullyDecoded);
    target.fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    target.localName = target.fileName.isEmpty() ? QStringLiteral("index.html") : target.fileName;
    target.host = url.host();
    target.mode = scheme == QLatin1String("https") ? HttpClient::ConnectionModeHttps
                                                    : HttpClient::ConnectionModeHttp;
    target.port = quint16(qMax(url.port(), 0));
    target.user = url.userName();
    target.password = url.password();
    target.path = QString::fromLatin1(QUrl::toPercentEncoding(path, "!$&'()*+,;=:@/"));
    if (target.path.isEmpty())
        target.path = QStringLiteral("/");
    return target;
}
