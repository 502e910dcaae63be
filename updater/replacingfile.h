#ifndef REPLACINGFILE_H
#define REPLACINGFILE_H

#include <QString>
#include <QTemporaryFile>

// A new file made beside `target` and renamed over it by commit(): replacing
// a file needs only the folder's write permission, not the file's own.
// Dropped without commit(), it takes its content with it.
class ReplacingFile : public QTemporaryFile
{
public:
    explicit ReplacingFile(const QString &target);

    // The file that is being replaced, as given: what error texts name.
    QString fileName() const override;
    // Makes the content durable, then replaces the target with it.
    bool commit();

private:
    QString target;
};

#endif
