#ifndef REPLACINGFILE_H
#define REPLACINGFILE_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>
#include <sys/types.h>

// A new file made beside `target` and renamed over it by commit(): replacing
// a file needs only the folder's write permission, not the file's own, and
// the rename replaces whatever stands at the target's name, a link included,
// without following it. Dropped without commit(), it takes its content with it.
class ReplacingFile : public QFile
{
public:
    explicit ReplacingFile(const QString &target);
    ~ReplacingFile() override;

    // The file that is being replaced, as given: what error texts name.
    QString fileName() const override;
    // Makes the new file, empty and open for writing. It gets the permission
    // bits of `keptMode`, or without one what a plain create gives.
    bool create(std::optional<mode_t> keptMode);
    // Makes the content durable, then replaces the target with it and makes
    // that durable too.
    bool commit();

private:
    bool fail(int error);

    QString target;
    int folder = -1;      // the target's folder, looked up once
    bool folderSyncable = false; // opened for reading, which fsync needs
    QByteArray base;      // the target's name in that folder
    QByteArray temporary; // the new file's name in that folder; empty once renamed
};

#endif
