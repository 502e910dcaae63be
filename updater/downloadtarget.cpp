#include "downloadtarget.h"

#include <QUrl>

DownloadTarget downloadTargetFor(const QString &urlText)
{
    const QUrl url(urlText, QUrl::TolerantMode);
    DownloadTarget target;
    const QString path = url.path(QUrl::FullyDecoded);
    target.fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    target.localName = target.fileName.isEmpty() ? QStringLiteral("index.html") : target.fileName;
    target.host = url.host();
    target.mode = url.scheme().toLower() == QLatin1String("https") ? HttpClient::ConnectionModeHttps
                                                                   : HttpClient::ConnectionModeHttp;
    target.port = quint16(qMax(url.port(), 0));
    target.user = url.userName();
    target.password = url.password();
    target.path = QString::fromLatin1(QUrl::toPercentEncoding(path, "!$&'()*+,;=:@/"));
    if (target.path.isEmpty())
        target.path = QStringLiteral("/");
    return target;
}
