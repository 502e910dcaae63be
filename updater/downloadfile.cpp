#include "downloadfile.h"

#include "replacingfile.h"

#include <QFileInfo>

DownloadFile::DownloadFile(const QString &name)
    : name(name), saveFile(name)
{
}

DownloadFile::~DownloadFile() = default;

bool DownloadFile::open()
{
    if (saveFile.open(QIODevice::WriteOnly))
        return true;
    // QSaveFile refuses an earlier file that may not be written, although the
    // folder may allow replacing it. A link keeps QSaveFile's answer.
    const QFileInfo earlier(name);
    if (!earlier.isFile() || earlier.isSymLink() || earlier.isWritable())
        return false;
    auto replacing = std::make_unique<ReplacingFile>(name);
    if (!replacing->open())
        return false; // the folder does not allow it either: QSaveFile's reason stands
    // The new file keeps the earlier one's permissions, as QSaveFile does.
    replacing->setPermissions(earlier.permissions());
    replacingFile = std::move(replacing);
    return true;
}

QFileDevice *DownloadFile::device()
{
    if (replacingFile)
        return replacingFile.get();
    return &saveFile;
}

bool DownloadFile::commit()
{
    return replacingFile ? replacingFile->commit() : saveFile.commit();
}

QString DownloadFile::errorString() const
{
    return replacingFile ? replacingFile->errorString() : saveFile.errorString();
}
