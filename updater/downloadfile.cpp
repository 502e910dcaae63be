#include "downloadfile.h"

#include "replacingfile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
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

// QSaveFile resolves a link at the name itself, so the kernel's protection of
// shared folders (fs.protected_symlinks) never sees it: its rule is applied
// here to every link on the way. In a sticky, world-writable folder a link is
// followed only by its owner or when the folder's owner made it. Each hop is
// taken as QSaveFile takes it (a tidied path, where "dir/.." drops "dir"
// unread), so that the links checked are those it writes through. Empty: the
// name may be opened.
QString linkRefusal(const QString &name)
{
    QString path = name;
    for (int hops = 0;; ++hops) {
        const QByteArray native = QFile::encodeName(path);
        struct stat link;
        if (::lstat(native.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return QString(); // no further link: opening decides
        if (hops == kMaxLinkHops)
            return qt_error_string(ELOOP);
        const QByteArray folder = folderOf(native);
        struct stat shared;
        if (::stat(folder.constData(), &shared) != 0)
            return qt_error_string(errno);
        const mode_t sharedMode = S_ISVTX | S_IWOTH;
        if ((shared.st_mode & sharedMode) == sharedMode && link.st_uid != ::geteuid()
            && link.st_uid != shared.st_uid) {
            return QStringLiteral("the link %1 in the shared folder %2 belongs to another user and is not followed")
                .arg(QFileInfo(path).fileName(), QDir(QFile::decodeName(folder)).absolutePath());
        }
        path = QFileInfo(path).symLinkTarget();
    }
}

} // namespace

DownloadFile::DownloadFile(const QString &name)
    : name(name), saveFile(name)
{
}

DownloadFile::~DownloadFile() = default;

bool DownloadFile::open()
{
    refusal = linkRefusal(name);
    if (!refusal.isEmpty())
        return false;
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
    if (!refusal.isEmpty())
        return refusal;
    return replacingFile ? replacingFile->errorString() : saveFile.errorString();
}
