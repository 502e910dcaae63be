#include "downloadfile.h"

#include "replacingfile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel's own limit on links followed in one lookup.
const int kMaxLinkHops = 40;

QByteArray folderOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// What the download replaces: the name with its links followed, down to a
// name that is no link. Each name on the way is looked at once; the rename
// onto the last one replaces whatever stands there then, without following
// it, so a link planted after this look leads nowhere.
struct FinalName
{
    QString path;
    std::optional<mode_t> earlierMode; // of the file found there; none: a new name
    QString refusal;                   // why the name is not taken; empty: it is
};

// The kernel's protection of shared folders (fs.protected_symlinks) is
// applied to every link on the way, since no open() of ours follows them: in
// a sticky, world-writable folder a link is followed only by its owner or when
// the folder's owner made it. A hop is taken on the tidied path, where
// "dir/.." drops "dir" unread.
FinalName finalName(const QString &name)
{
    FinalName found{name, std::nullopt, QString()};
    for (int hops = 0;; ++hops) {
        const QByteArray native = QFile::encodeName(found.path);
        struct stat link;
        if (::lstat(native.constData(), &link) != 0) {
            if (errno != ENOENT)
                found.refusal = qt_error_string(errno);
            return found; // ENOENT: a new name, or a folder the create will not find
        }
        if (S_ISDIR(link.st_mode)) {
            found.refusal = qt_error_string(EISDIR);
            return found;
        }
        if (!S_ISLNK(link.st_mode)) {
            found.earlierMode = link.st_mode;
            return found;
        }
        if (hops == kMaxLinkHops) {
            found.refusal = qt_error_string(ELOOP);
            return found;
        }
        const QByteArray folder = folderOf(native);
        struct stat shared;
        if (::stat(folder.constData(), &shared) != 0) {
            found.refusal = qt_error_string(errno);
            return found;
        }
        const mode_t sharedMode = S_ISVTX | S_IWOTH;
        if ((shared.st_mode & sharedMode) == sharedMode && link.st_uid != ::geteuid()
            && link.st_uid != shared.st_uid) {
            found.refusal = QStringLiteral("the link %1 in the shared folder %2 belongs to another user and is not followed")
                                .arg(QFileInfo(found.path).fileName(), QDir(QFile::decodeName(folder)).absolutePath());
            return found;
        }
        const QString target = QFileInfo(found.path).symLinkTarget();
        if (target.isEmpty()) { // the link went between the two reads
            found.refusal = qt_error_string(ENOENT);
            return found;
        }
        found.path = target;
    }
}

} // namespace

DownloadFile::DownloadFile(const QString &name)
    : name(name)
{
}

DownloadFile::~DownloadFile() = default;

bool DownloadFile::open()
{
    const FinalName found = finalName(name);
    refusal = found.refusal;
    if (!refusal.isEmpty())
        return false;
    // The new file keeps the earlier one's permissions; a read-only earlier
    // file is replaced all the same where the folder allows it.
    file = std::make_unique<ReplacingFile>(found.path);
    return file->create(found.earlierMode);
}

QFileDevice *DownloadFile::device()
{
    return file.get();
}

bool DownloadFile::commit()
{
    return file->commit();
}

QString DownloadFile::errorString() const
{
    if (!refusal.isEmpty())
        return refusal;
    return file->errorString();
}
