#ifndef DOWNLOADFILE_H
#define DOWNLOADFILE_H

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
    std::unique_ptr<ReplacingFile> file;
    QString refusal; // why open() would not take the name
};

#endif
