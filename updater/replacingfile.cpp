#include "replacingfile.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

ReplacingFile::ReplacingFile(const QString &target)
    : QTemporaryFile(target + QStringLiteral(".XXXXXX")), target(target)
{
}

QString ReplacingFile::fileName() const
{
    return target;
}

bool ReplacingFile::commit()
{
    const QString temporary = QTemporaryFile::fileName();
    if (!flush())
        return false; // errorString() holds the device's reason
    if (::fsync(handle()) != 0) {
        setErrorString(qt_error_string(errno));
        return false;
    }
    close();
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        setErrorString(qt_error_string(errno));
        return false;
    }
    setAutoRemove(false); // the content now lives under the target's name
    return true;
}
