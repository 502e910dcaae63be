#ifndef DOWNLOADFILE_H
#define DOWNLOADFILE_H

#include <QSaveFile>
#include <QString>
#include <memory>

class QFileDevice;
class ReplacingFile;

// The file a download is written to. The body goes to a new file beside the
// earlier file of that name, which stays as it was until commit() replaces it;
// dropped without commit(), the new file goes and the earlier one stays.
class DownloadFile
{
public:
    explicit DownloadFile(const QString &name);
    ~DownloadFile();

    bool open();
    QFileDevice *device();
    bool commit();
    QString errorString() const;

private:
    QString name;
    QSaveFile saveFile;
    std::unique_ptr<ReplacingFile> replacingFile; // when the earlier file itself may not be written
    QString refusal; // why open() would not follow a link at the name
};

#endif
