#ifndef DOWNLOADTARGET_H
#define DOWNLOADTARGET_H

#include "httpclient.h"

#include <QString>

// What a download URL asks of the HTTP client and of the working directory.
struct DownloadTarget
{
    QString problem;   // why the address is refused; empty when it can be fetched
    QString fileName;  // last component of the decoded path; may be empty
    QString localName; // fileName, or "index.html" when that is empty
    QString host;
    HttpClient::ConnectionMode mode;
    quint16 port;      // 0 for the mode's default
    QString user;
    QString password;
    QString path;      // percent-encoded, "/" when empty; no query, no fragment
};

// An address with a scheme other than http or https (any case), or one that
// QUrl finds invalid, is refused: only `problem` is set then.
DownloadTarget downloadTargetFor(const QString &urlText);

#endif
