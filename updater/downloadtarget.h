#ifndef DOWNLOADTARGET_H
#define DOWNLOADTARGET_H

#include "httpclient.h"

#include <QString>

// What a download URL asks of the HTTP client and of the working directory.
struct DownloadTarget
{
    QString fileName;  // last component of the decoded path; may be empty
    QString localName; // fileName, or "index.html" when that is empty
    QString host;
    HttpClient::ConnectionMode mode;
    quint16 port;      // 0 for the mode's default
    QString user;
    QString password;
    QString path;      // percent-encoded, "/" when empty; no query, no fragment
};

DownloadTarget downloadTargetFor(const QString &urlText);

#endif
