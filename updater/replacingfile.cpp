#include "replacingfile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names tried before a folder full of them counts as refusing.
const int kNameAttempts = 100;

QByteArray randomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(".");
    for (int i = 0; i < 6; ++i)
        suffix += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return suffix;
}

} // namespace

ReplacingFile::ReplacingFile(const QString &target)
    : target(target)
{
}

ReplacingFile::~ReplacingFile()
{
    close();
    if (!temporary.isEmpty())
        ::unlinkat(folder, temporary.constData(), 0);
    if (folder >= 0)
        ::close(folder);
}

QString ReplacingFile::fileName() const
{
    return target;
}

bool ReplacingFile::fail(int error)
{
    setErrorString(qt_error_string(error));
    return false;
}

bool ReplacingFile::create(std::optional<mode_t> keptMode)
{
    const QFileInfo name(target); // text only: nothing is looked up here
    // The new file and the rename take their names in this folder, so that
    // they land where it was first found.
    const QByteArray folderName = QFile::encodeName(name.path());
    folder = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be written but not read takes names all the same;
    // only its file system can then be synced.
    folderSyncable = folder >= 0;
    if (folder < 0 && errno == EACCES)
        folder = ::open(folderName.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return fail(errno);
    // A new name, never an existing file or link: O_EXCL. Mode 0666 gives
    // what a plain create gives, the umask applied.
    base = QFile::encodeName(name.fileName());
    int fd = -1;
    for (int attempt = 1; fd < 0; ++attempt) {
        const QByteArray candidate = base + randomSuffix();
        fd = ::openat(folder, candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keptMode ? 0600 : 0666);
        if (fd >= 0)
            temporary = candidate;
        else if (errno != EEXIST || attempt == kNameAttempts)
            return fail(errno);
    }
    // Where the file system keeps no modes (FAT), the new file keeps the
    // private mode it was made with.
    if (keptMode)
        ::fchmod(fd, *keptMode & 0777);
    if (!QFile::open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false; // errorString() holds the device's reason
    }
    return true;
}

bool ReplacingFile::commit()
{
    if (!flush())
        return false; // errorString() holds the device's reason
    if (::fsync(handle()) != 0)
        return fail(errno);
    if (::renameat(folder, temporary.constData(), folder, base.constData()) != 0)
        return fail(errno);
    temporary.clear(); // the content now lives under the target's name
    const bool synced = folderSyncable ? ::fsync(folder) == 0 : ::syncfs(handle()) == 0;
    const int error = errno;
    close();
    return synced || fail(error);
}
