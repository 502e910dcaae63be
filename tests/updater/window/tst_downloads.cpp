// Checks and updates end to end against the in-process test server: verdicts,
// failed transfers, read-only earlier files, credentials, a second start.
#include "boxcatcher.h"
#include "childrow.h"
#include "faultserver.h"
#include "filesizelimit.h"
#include "httpclient.h"
#include "linkplanter.h"
#include "window.h"
#include "windowprobe.h"
#include "workdir.h"

#include <QProgressBar>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(FaultServer::Response)

namespace {

// Who made a link in the shared folder: the user who runs the updater, root
// (who owns the folder) or a third user.
enum class LinkOwner { Runner, FolderOwner, Other };

struct Link
{
    QString name;
    QString target;
    LinkOwner owner;
};

} // namespace

Q_DECLARE_METATYPE(QVector<Link>)

namespace {

const QByteArray kInstalled = "1\n1\n1\n";
const QByteArray kNewer = "1\n1\n2\n";
const QByteArray kNewest = "1\n1\n3\n";
const QByteArray kOldUpdate = "the update that was there";
const QString kNew = QStringLiteral("Une nouvelle version est disponible");
const QString kLatest = QStringLiteral("La derniere version est installée");

const QByteArray kNewUpdate = "the update that came second";
const QString kRefused = QStringLiteral("Veuillez recherche les mises à jour");
// Tells a child row the shared folder that its parent made.
const char kSharedFolderVariable[] = "QUORVEL_SHARED_FOLDER";

// An installed version, a check that found a newer one and an earlier update.
void writeEarlierFiles(const WorkDir &dir)
{
    dir.write("data/ver.txt", kInstalled);
    dir.write("maj.txt", kNewer);
    dir.write("update.zip", kOldUpdate);
}

// The bar as a new window shows it: empty, not busy.
bool barIsEmpty(QWidget *window)
{
    const QProgressBar *bar = progressBarOf(window);
    return bar->minimum() == 0 && bar->maximum() == 100 && bar->value() == -1;
}

bool barIsFull(QWidget *window)
{
    const QProgressBar *bar = progressBarOf(window);
    return bar->maximum() > 0 && bar->value() == bar->maximum();
}

// The body in chunked transfer coding, in pieces of at most `piece` bytes.
QByteArray chunked(const QByteArray &body, int piece)
{
    QByteArray coded;
    for (int i = 0; i < body.size(); i += piece) {
        const QByteArray part = body.mid(i, piece);
        coded += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return coded + "0\r\n\r\n";
}

// A response served only to alice with her password.
FaultServer::Response guarded(const QByteArray &body)
{
    FaultServer::Response response = FaultServer::ok(body);
    response.user = "alice";
    response.password = "s3cret-pw";
    return response;
}

// The URL with "user:password@" put before its host; unchanged for no user info.
QString withUserInfo(QString url, const QString &userInfo)
{
    return userInfo.isEmpty() ? url : url.replace(QStringLiteral("//"), QStringLiteral("//%1@").arg(userInfo));
}

// Holds a loopback port bound but never listening: connections to it are
// refused, and no other program can take it while the test runs.
struct RefusedPort
{
    QTcpSocket holder;
    quint16 port()
    {
        if (holder.state() != QAbstractSocket::BoundState && !holder.bind(QHostAddress(QHostAddress::LocalHost)))
            qFatal("cannot bind a loopback port: %s", qPrintable(holder.errorString()));
        return holder.localPort();
    }
};

// A folder as /tmp is: root's, sticky and writable by all, for a row run in
// a child; with the user nobody and a third user who plants links there.
struct SharedFolder
{
    SharedFolder()
    {
        const passwd *user = runsAsRoot() ? ::getpwnam("nobody") : nullptr;
        if (!runsAsRoot())
            problem = QStringLiteral("making a shared folder of root's and another user's link needs root");
        else if (!user)
            problem = QStringLiteral("no user nobody to run the test as");
        else if (!folder.isValid() || ::chmod(QFile::encodeName(folder.path()).constData(), 01777) != 0)
            problem = QStringLiteral("cannot make a shared folder in %1").arg(QDir::tempPath());
        if (!problem.isEmpty())
            return;
        nobody = user->pw_uid;
        nobodyGroup = user->pw_gid;
        third = nobody == 4321 ? 4322 : 4321; // any user but root and nobody
    }

    QByteArray path() const { return QFile::encodeName(folder.path()); }
    // What the child is told, so that it works in this folder.
    QByteArray variable() const { return QByteArray(kSharedFolderVariable) + '=' + path(); }

    QTemporaryDir folder;
    QString problem; // why the folder cannot be made; empty when it is there
    uid_t nobody = 0;
    gid_t nobodyGroup = 0;
    uid_t third = 0;
};

// Sets or clears the immutable flag of `path`. False, errno telling why,
// where the file system or the user may not.
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return done;
}

} // namespace

class TestDownloads : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void completed_data();
    void completed();
    void checkWithoutVersion_data();
    void checkWithoutVersion();
    void failedDownload_data();
    void failedDownload();
    void failedCheckOfAnotherName_data();
    void failedCheckOfAnotherName();
    void fullDiskNamesTheCause_data();
    void fullDiskNamesTheCause();
    void readOnlyEarlierFile_data();
    void readOnlyEarlierFile();
    void linkInSharedFolder_data();
    void linkInSharedFolder();
    void linkPlantedAfterTheLook_data();
    void linkPlantedAfterTheLook();
    void refusedNameNamesTheReason_data();
    void refusedNameNamesTheReason();
    void credentials_data();
    void credentials();
    void credentialsStayWithTheirHost();
    void secondStartAbandonsFirst_data();
    void secondStartAbandonsFirst();

private:
    FaultServer *server = nullptr;
};

void TestDownloads::init()
{
    server = new FaultServer;
    QVERIFY(server->start());
}

void TestDownloads::cleanup()
{
    delete server;
    server = nullptr;
}

void TestDownloads::completed_data()
{
    QTest::addColumn<QByteArray>("installed"); // null: no data/ver.txt
    QTest::addColumn<QByteArray>("offeredBefore"); // null: no maj.txt yet
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("storedAs");
    QTest::addColumn<QString>("title"); // empty: no box
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("framing"); // how the body's end is told: length, close or chunked
    const QByteArray none;
    QTest::newRow("check: newer") << kInstalled << none << "Chercher" << "/maj.txt" << kNewer << "maj.txt" << "Info" << kNew << "length";
    QTest::newRow("check: same") << kInstalled << kNewer << "Chercher" << "/maj.txt" << kInstalled << "maj.txt" << "Info" << kLatest << "length";
    QTest::newRow("check: major up, minor down") << kInstalled << none << "Chercher" << "/maj.txt" << QByteArray("2\n0\n0\n") << "maj.txt" << "Info" << kNew << "length";
    QTest::newRow("check: redirect followed") << kInstalled << none << "Chercher" << "/moved/maj.txt" << kNewer << "maj.txt" << "Info" << kNew << "length";
    QTest::newRow("check: no installed version") << none << none << "Chercher" << "/maj.txt" << kNewer << "maj.txt" << "Erreur"
                                                 << "Impossible de comparer les versions: data/ver.txt: No such file or directory." << "length";
    QTest::newRow("check: stored under another name") << kInstalled << none << "Chercher" << "/dl/version.txt" << kNewer << "version.txt" << "Erreur"
                                                      << "Impossible de comparer les versions: maj.txt: No such file or directory." << "length";
    QTest::newRow("check: no file name") << kInstalled << none << "Chercher" << "/" << kNewer << "index.html" << "" << "" << "length";
    QTest::newRow("install") << kInstalled << kNewer << "Installer" << "/quorvel-update.zip" << QByteArray(300000, 'u') << "quorvel-update.zip" << "" << "" << "length";
    QTest::newRow("install: size not announced") << kInstalled << kNewer << "Installer" << "/quorvel-update.zip" << QByteArray(300000, 'c') << "quorvel-update.zip" << "" << "" << "close";
    QTest::newRow("install: chunked") << kInstalled << kNewer << "Installer" << "/quorvel-update.zip" << QByteArray(300000, 'k') << "quorvel-update.zip" << "" << "" << "chunked";
    QTest::newRow("check: chunked") << kInstalled << none << "Chercher" << "/maj.txt" << kNewer << "maj.txt" << "Info" << kNew << "chunked";
    QTest::newRow("install: file named 26") << kInstalled << kNewer << "Installer" << "/26" << QByteArray("26") << "26" << "Info" << kNew << "length";
}

void TestDownloads::completed()
{
    QFETCH(QByteArray, installed);
    QFETCH(QByteArray, offeredBefore);
    QFETCH(QString, button);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, storedAs);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, framing);
    WorkDir dir;
    if (!installed.isNull())
        dir.write("data/ver.txt", installed);
    if (!offeredBefore.isNull())
        dir.write("maj.txt", offeredBefore);
    dir.writeSettings(server->url(path), server->url(path));
    const bool moved = path.startsWith(QLatin1String("/moved/"));
    FaultServer::Response response = FaultServer::ok(body);
    if (framing != QLatin1String("length"))
        response.contentLength = FaultServer::NoLength;
    if (framing == QLatin1String("chunked")) {
        response.body = chunked(body, 7000);
        response.headers.append({QByteArray("Transfer-Encoding"), QByteArray("chunked")});
    }
    server->route(moved ? path.mid(6).toLatin1() : path.toLatin1(), response);
    if (moved)
        server->route(path.toLatin1(), FaultServer::redirect(server->url(path.mid(6))));
    Window window;
    BoxCatcher boxes;
    QSignalSpy reports(window.findChild<HttpClient *>(), &HttpClient::requestFinished);

    click(&window, button);
    // The window has handled the GET's report, box included, when the spy sees it.
    QTRY_COMPARE(reports.size(), 2); // the host, then the GET
    QCOMPARE(reports.last().at(1).toBool(), false);
    QCOMPARE(dir.read(storedAs), body);
    // Full when done, also when the size was not announced.
    QVERIFY(barIsFull(&window));
    if (framing == QLatin1String("length"))
        QCOMPARE(progressBarOf(&window)->maximum(), int(body.size()));
    QCOMPARE(boxes.boxes.size(), title.isEmpty() ? 0 : 1);
    if (!title.isEmpty()) {
        QCOMPARE(boxes.boxes[0].title, title);
        QCOMPARE(boxes.boxes[0].text, text);
    }
    QCOMPARE(server->requests().last().method, QByteArray("GET"));
}

// A version file that names no version is an error, and "Installer" is
// refused after it, also when an earlier check had found a newer version.
void TestDownloads::checkWithoutVersion_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blank lines") << QByteArray("\n \n\r\n");
    QTest::newRow("HTML page") << QByteArray("<!DOCTYPE html>\n<html><head><title>Portail</title></head>\n<body>2 3</body></html>\n");
    QTest::newRow("number only on line 4") << QByteArray("version\nsuivante\n:\n2\n");
}

void TestDownloads::checkWithoutVersion()
{
    QFETCH(QByteArray, body);
    WorkDir dir;
    dir.write("data/ver.txt", kInstalled);
    dir.write("maj.txt", kNewer);
    dir.writeSettings(server->url("/maj.txt"), server->url("/update.zip"));
    server->route("/maj.txt", FaultServer::ok(body));
    server->route("/update.zip", FaultServer::ok(kNewUpdate));
    Window window;
    BoxCatcher boxes;

    click(&window, QStringLiteral("Chercher"));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Erreur"));
    QCOMPARE(boxes.boxes[0].text,
             QStringLiteral("Impossible de comparer les versions: maj.txt ne contient aucun numéro de version."));
    QCOMPARE(dir.read("maj.txt"), body);
    QVERIFY(!returnCheckMaj(&window));
    click(&window, QStringLiteral("Installer"));
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes[1].text, kRefused);
    QCOMPARE(server->requests().size(), 1);
    QVERIFY(!dir.exists("update.zip"));
}

void TestDownloads::failedDownload_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<FaultServer::Response>("response"); // served under /maj.txt and /update.zip
    QTest::addColumn<bool>("refused"); // the URL names a port where nothing listens
    QTest::addColumn<QString>("reason"); // part of the error text
    QTest::addColumn<QString>("userInfo"); // put before the host in both URLs
    FaultServer::Response cut = FaultServer::ok("1\n1");
    cut.contentLength = 1000;
    const QString none;
    const QString secret = QStringLiteral("anne:pw-Hidden7");
    for (const QString &button : {QStringLiteral("Chercher"), QStringLiteral("Installer")}) {
        const QByteArray b = button.toLatin1();
        QTest::addRow("%s: 404", b.data()) << button << FaultServer::status(404, "1\n1\n9\n") << false << "404" << none;
        QTest::addRow("%s: 500", b.data()) << button << FaultServer::status(500, "oops") << false << "500" << none;
        QTest::addRow("%s: body cut short", b.data()) << button << cut << false << "closed" << none;
        QTest::addRow("%s: refused port", b.data()) << button << FaultServer::ok("2\n") << true << "refused" << none;
        QTest::addRow("%s: 404 with credentials", b.data()) << button << FaultServer::status(404) << false << "404" << secret;
        QTest::addRow("%s: refused port with credentials", b.data()) << button << FaultServer::ok("2\n") << true << "refused" << secret;
    }
}

// A failed check leaves no maj.txt, so that "Installer" is refused until a
// check succeeds; a failed update keeps the earlier update file. Either way
// the bar goes back to empty.
void TestDownloads::failedDownload()
{
    QFETCH(QString, button);
    QFETCH(FaultServer::Response, response);
    QFETCH(bool, refused);
    QFETCH(QString, reason);
    QFETCH(QString, userInfo);
    WorkDir dir;
    writeEarlierFiles(dir);
    RefusedPort closed;
    const QString base = withUserInfo(refused ? QStringLiteral("http://127.0.0.1:%1").arg(closed.port()) : server->url(),
                                      userInfo);
    dir.writeSettings(base + "/maj.txt", base + "/update.zip");
    server->route("/maj.txt", response);
    server->route("/update.zip", response);
    const bool check = button == QLatin1String("Chercher");
    QStringList after = dir.entries();
    if (check)
        after.removeOne(QStringLiteral("maj.txt"));
    Window window;
    BoxCatcher boxes;
    reportProgress(&window, 40, 40); // an earlier download's full bar

    click(&window, button);
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Erreur"));
    const QString text = boxes.boxes[0].text;
    QVERIFY2(text.startsWith(QStringLiteral("Erreur Telechargement: ")) && text.contains(reason, Qt::CaseInsensitive),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("pw-Hidden7")));
    QVERIFY(barIsEmpty(&window));
    QCOMPARE(dir.read("update.zip"), kOldUpdate);
    QCOMPARE(dir.entries(), after);
    if (!check) {
        QCOMPARE(dir.read("maj.txt"), kNewer);
        return;
    }
    const int served = server->requests().size();
    click(&window, QStringLiteral("Installer"));
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes[1].text, kRefused);
    QCOMPARE(server->requests().size(), served);
}

// Whatever file name a failed check's address gives, the version file that
// is compared goes, and the file of that name keeps what it held.
void TestDownloads::failedCheckOfAnotherName_data()
{
    QTest::addColumn<QString>("url");      // %server: the test server, %refused: a port where nothing listens
    QTest::addColumn<QString>("storedAs"); // the file that the address names
    QTest::addColumn<QString>("reason");   // part of the error text
    QTest::newRow("404 of the running program") << "%server/status/404/tarnwick" << "tarnwick" << "404";
    QTest::newRow("500 of the generator") << "%server/quorvel" << "quorvel" << "500";
    QTest::newRow("body cut short") << "%server/dl/version.txt" << "version.txt" << "closed";
    QTest::newRow("refused connection") << "%refused/README" << "README" << "refused";
    QTest::newRow("404 of a folder") << "%server/status/404/" << "index.html" << "404";
    QTest::newRow("no host") << "notes.txt" << "notes.txt" << "No host name given";
}

void TestDownloads::failedCheckOfAnotherName()
{
    QFETCH(QString, url);
    QFETCH(QString, storedAs);
    QFETCH(QString, reason);
    WorkDir dir;
    writeEarlierFiles(dir);
    const QByteArray earlier = "what " + storedAs.toLatin1() + " held";
    dir.write(storedAs, earlier);
    RefusedPort closed;
    url.replace(QStringLiteral("%server"), server->url());
    url.replace(QStringLiteral("%refused"), QStringLiteral("http://127.0.0.1:%1").arg(closed.port()));
    dir.writeSettings(url, server->url("/update.zip"));
    server->route("/quorvel", FaultServer::status(500, "2\n"));
    FaultServer::Response cut = FaultServer::ok("2\n");
    cut.contentLength = 1000;
    server->route("/dl/version.txt", cut);
    server->route("/update.zip", FaultServer::ok(kNewUpdate));
    QStringList after = dir.entries();
    after.removeOne(QStringLiteral("maj.txt"));
    Window window;
    BoxCatcher boxes;

    click(&window, QStringLiteral("Chercher"));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Erreur"));
    const QString text = boxes.boxes[0].text;
    QVERIFY2(text.startsWith(QStringLiteral("Erreur Telechargement: ")) && text.contains(reason, Qt::CaseInsensitive),
             qPrintable(text));
    QCOMPARE(dir.read(storedAs), earlier);
    QCOMPARE(dir.entries(), after);
    QVERIFY(!returnCheckMaj(&window));
    const int served = server->requests().size();
    click(&window, QStringLiteral("Installer"));
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes[1].text, kRefused);
    QCOMPARE(server->requests().size(), served);
    QCOMPARE(dir.read("update.zip"), kOldUpdate);
}

// An earlier file that may not be written is replaced all the same where the
// folder allows it, once the new one is complete; where the folder does not,
// the "HTTP" box tells so and nothing is fetched.
void TestDownloads::readOnlyEarlierFile_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("status");          // of both /maj.txt and /update.zip
    QTest::addColumn<int>("folderMode");      // of the working folder while the download runs; 0: as made
    QTest::addColumn<QString>("readOnly");    // the earlier file made read-only; empty: none
    QTest::addColumn<bool>("sizeLimited");    // files may not grow past 64 KiB while the download runs
    QTest::addColumn<QString>("title");       // of the one box; empty: no box
    QTest::addColumn<QString>("text");        // how the box's text starts
    QTest::addColumn<QString>("file");        // the file the button downloads
    QTest::addColumn<QByteArray>("content");  // its content afterwards; null: gone
    const QString check = QStringLiteral("Chercher");
    const QString install = QStringLiteral("Installer");
    const QString failed = QStringLiteral("Erreur Telechargement: ");
    QTest::newRow("check replaces a read-only maj.txt") << check << 200 << 0 << "maj.txt" << false << "Info" << kNew << "maj.txt" << kNewest;
    QTest::newRow("failed check removes a read-only maj.txt") << check << 404 << 0 << "maj.txt" << false << "Erreur" << failed << "maj.txt" << QByteArray();
    QTest::newRow("update replaces a read-only update file") << install << 200 << 0 << "update.zip" << false << "" << "" << "update.zip" << kNewUpdate;
    QTest::newRow("failed update keeps a read-only update file") << install << 404 << 0 << "update.zip" << false << "Erreur" << failed << "update.zip" << kOldUpdate;
    QTest::newRow("failed write names the update file") << install << 200 << 0 << "update.zip" << true << "Erreur"
                                                        << failed + "Cannot write to update.zip: " << "update.zip" << kOldUpdate;
    const QString unable = QStringLiteral("Unable to save the file %1: ");
    QTest::newRow("read-only folder and maj.txt") << check << 200 << 0500 << "maj.txt" << false << "HTTP" << unable.arg("maj.txt") << "maj.txt" << kNewer;
    QTest::newRow("read-only folder and update file") << install << 200 << 0500 << "update.zip" << false << "HTTP" << unable.arg("update.zip") << "update.zip" << kOldUpdate;
    QTest::newRow("folder that may be written, not read") << check << 200 << 0300 << "" << false << "Info" << kNew << "maj.txt" << kNewest;
    QTest::newRow("read-only folder, writable update file") << install << 200 << 0500 << "" << false << "HTTP" << unable.arg("update.zip") << "update.zip" << kOldUpdate;
}

void TestDownloads::readOnlyEarlierFile()
{
    if (runsAsRoot())
        RUN_ROW_IN_CHILD(ChildUser::Nobody);
    QFETCH(QString, button);
    QFETCH(int, status);
    QFETCH(int, folderMode);
    QFETCH(QString, readOnly);
    QFETCH(bool, sizeLimited);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    WorkDir dir;
    writeEarlierFiles(dir);
    dir.writeSettings(server->url("/maj.txt"), server->url("/update.zip"));
    server->route("/maj.txt", FaultServer::status(status, kNewest));
    server->route("/update.zip", FaultServer::status(status, sizeLimited ? QByteArray(300000, 'n') : kNewUpdate));
    const QFileDevice::Permissions readOnlyMode = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!readOnly.isEmpty())
        QVERIFY(QFile::setPermissions(readOnly, readOnlyMode));
    const QFileDevice::Permissions mode = QFile::permissions(file);
    const QString folder = QDir::currentPath();
    const QFileDevice::Permissions madeMode = QFile::permissions(folder);
    if (folderMode)
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    // Gives the folder back its mode even when a check below fails, so that it can be removed.
    const auto restore = qScopeGuard([&] { QFile::setPermissions(folder, madeMode); });
    QStringList after = {"data", "maj.txt", "update.zip"};
    if (content.isNull())
        after.removeOne(file);
    Window window;
    BoxCatcher boxes;
    std::optional<FileSizeLimit> limit;
    if (sizeLimited)
        limit.emplace(64 * 1024);

    click(&window, button);
    if (title.isEmpty())
        QTRY_COMPARE(dir.read(file), content);
    else
        QTRY_COMPARE(boxes.boxes.size(), 1);
    QTest::qWait(20); // room for a box that should not come
    limit.reset();
    QCOMPARE(boxes.boxes.size(), title.isEmpty() ? 0 : 1);
    if (!title.isEmpty()) {
        QCOMPARE(boxes.boxes[0].title, title);
        QVERIFY2(boxes.boxes[0].text.startsWith(text), qPrintable(boxes.boxes[0].text));
    }
    if (title == QLatin1String("HTTP"))
        QVERIFY(server->requests().isEmpty());
    QCOMPARE(dir.read(file), content);
    if (!content.isNull())
        QCOMPARE(QFile::permissions(file), mode); // a replaced file keeps the earlier one's mode
    QFile::setPermissions(folder, madeMode); // to list it
    QCOMPARE(dir.entries(), after);
}

// In a shared folder (sticky, world-writable, root's) a link is followed as
// the kernel would follow it: for the user who made it, or when the folder's
// owner made it. A link of a third user is refused before anything is sent,
// and nothing is written or created through it.
void TestDownloads::linkInSharedFolder_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("file");        // the file the button downloads
    QTest::addColumn<QVector<Link>>("links"); // made in the shared folder before the click
    QTest::addColumn<QString>("refusedLink"); // the link named in the "HTTP" box; empty: followed
    QTest::addColumn<QString>("written");     // the file that receives the download; empty: none
    const QString install = QStringLiteral("Installer");
    const LinkOwner runner = LinkOwner::Runner;
    const LinkOwner other = LinkOwner::Other;
    QTest::newRow("another user's link to my file")
        << install << "update.zip" << QVector<Link>{{"update.zip", "mine", other}} << "update.zip" << "";
    QTest::newRow("another user's dangling link")
        << install << "update.zip" << QVector<Link>{{"update.zip", "nowhere", other}} << "update.zip" << "";
    QTest::newRow("another user's link behind my own")
        << install << "update.zip" << QVector<Link>{{"update.zip", "planted", runner}, {"planted", "mine", other}}
        << "planted" << "";
    QTest::newRow("another user's link as maj.txt")
        << "Chercher" << "maj.txt" << QVector<Link>{{"maj.txt", "mine", other}} << "maj.txt" << "";
    QTest::newRow("my own link") << install << "update.zip" << QVector<Link>{{"update.zip", "mine", runner}} << ""
                                 << "mine";
    QTest::newRow("my own dangling link")
        << install << "update.zip" << QVector<Link>{{"update.zip", "new.zip", runner}} << "" << "new.zip";
    QTest::newRow("the folder owner's link")
        << install << "update.zip" << QVector<Link>{{"update.zip", "mine", LinkOwner::FolderOwner}} << "" << "mine";
    QTest::newRow("another user's link in my own folder, behind my link")
        << install << "update.zip"
        << QVector<Link>{{"update.zip", "private/planted", runner}, {"private/planted", "../mine", other}} << ""
        << "mine";
    // "sub/.." read as text is the shared folder itself, where the planted
    // link is; the kernel would take it as private/ and find no link there.
    QTest::newRow("another user's link reached through my link and \"..\"")
        << install << "update.zip"
        << QVector<Link>{{"sub", "private/inner", runner}, {"update.zip", "sub/../planted", runner}, {"planted", "mine", other}}
        << "planted" << "";
}

void TestDownloads::linkInSharedFolder()
{
    QFETCH(QString, button);
    QFETCH(QString, file);
    QFETCH(QVector<Link>, links);
    QFETCH(QString, refusedLink);
    QFETCH(QString, written);
    if (!inChildRow()) {
        const SharedFolder shared;
        if (!shared.problem.isEmpty())
            QSKIP(qPrintable(shared.problem));
        const uid_t runner = shared.nobody;
        const uid_t third = shared.third;
        const QByteArray folder = shared.path();
        // A folder of the runner's own, where another user's link is no concern of the kernel's.
        const QByteArray own = folder + "/private";
        QCOMPARE(::mkdir(own.constData(), 0755), 0);
        QCOMPARE(::chown(own.constData(), runner, shared.nobodyGroup), 0);
        const QByteArray inner = own + "/inner";
        QCOMPARE(::mkdir(inner.constData(), 0755), 0);
        QCOMPARE(::chown(inner.constData(), runner, shared.nobodyGroup), 0);
        for (const Link &link : links) {
            if (link.owner == LinkOwner::Runner)
                continue;
            const QByteArray name = folder + '/' + QFile::encodeName(link.name);
            QCOMPARE(::symlink(QFile::encodeName(link.target).constData(), name.constData()), 0);
            if (link.owner == LinkOwner::Other)
                QCOMPARE(::lchown(name.constData(), third, third), 0);
        }
        RUN_ROW_IN_CHILD(ChildUser::Nobody, {shared.variable()});
    }
    WorkDir dir(qEnvironmentVariable(kSharedFolderVariable));
    for (const Link &link : links) {
        if (link.owner == LinkOwner::Runner)
            QCOMPARE(::symlink(QFile::encodeName(link.target).constData(), QFile::encodeName(link.name).constData()), 0);
    }
    dir.write("data/ver.txt", kInstalled);
    if (file != QLatin1String("maj.txt"))
        dir.write("maj.txt", kNewer);
    dir.write("mine", kOldUpdate);
    dir.writeSettings(server->url("/maj.txt"), server->url("/update.zip"));
    server->route("/maj.txt", FaultServer::ok(kNewest));
    server->route("/update.zip", FaultServer::ok(kNewUpdate));
    QStringList after = dir.entries();
    if (!written.isEmpty() && !after.contains(written)) {
        after.append(written);
        after.sort();
    }
    Window window;
    BoxCatcher boxes;

    click(&window, button);
    if (refusedLink.isEmpty()) {
        QTRY_COMPARE(dir.read(written), kNewUpdate);
        QTest::qWait(20); // room for a box that should not come
        QCOMPARE(boxes.boxes.size(), 0);
    } else {
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("HTTP"));
        QCOMPARE(boxes.boxes[0].text,
                 QStringLiteral("Unable to save the file %1: the link %2 in the shared folder %3 belongs to another "
                                "user and is not followed.")
                     .arg(file, refusedLink, QDir::currentPath()));
        QTest::qWait(50); // room for a request that should not be made
        QVERIFY(server->requests().isEmpty());
    }
    QCOMPARE(dir.read("mine"), written == QLatin1String("mine") ? kNewUpdate : kOldUpdate);
    QCOMPARE(dir.entries(), after);
    for (const Link &link : links) {
        char target[256];
        const ssize_t size = ::readlink(QFile::encodeName(link.name).constData(), target, sizeof target);
        QCOMPARE(QByteArray(target, int(qMax<ssize_t>(size, 0))), QFile::encodeName(link.target));
    }
}

// A link that another user plants at the download's name right after the
// updater looked there is never written through: the file behind it, in a
// private folder of the runner's, stays as it was. Root's download replaces
// the link; the sticky folder keeps nobody from replacing it, and the box
// tells why.
void TestDownloads::linkPlantedAfterTheLook_data()
{
    QTest::addColumn<bool>("asNobody");     // else as root
    QTest::addColumn<bool>("behindExists"); // else the link dangles
    QTest::addColumn<QString>("title");     // of the box that ends the check
    QTest::addColumn<QString>("text");
    const QString refused =
        QStringLiteral("Erreur Telechargement: impossible d'enregistrer maj.txt: %1.").arg(qt_error_string(EPERM));
    QTest::newRow("as root, link to a file") << false << true << "Info" << kNew;
    QTest::newRow("as root, dangling link") << false << false << "Info" << kNew;
    QTest::newRow("as nobody, link to a file") << true << true << "Erreur" << refused;
    QTest::newRow("as nobody, dangling link") << true << false << "Erreur" << refused;
}

void TestDownloads::linkPlantedAfterTheLook()
{
    QFETCH(bool, asNobody);
    QFETCH(bool, behindExists);
    QFETCH(QString, title);
    QFETCH(QString, text);
    const QByteArray behind = "private/secret";
    const QByteArray kept = "what the private file held";
    if (!inChildRow()) {
        const SharedFolder shared;
        if (!shared.problem.isEmpty())
            QSKIP(qPrintable(shared.problem));
        const uid_t runner = asNobody ? shared.nobody : 0;
        const gid_t group = asNobody ? shared.nobodyGroup : 0;
        const QByteArray folder = shared.path();
        // The runner's own folders: one holds the file behind the link, the
        // other the link, ready to be moved into the shared folder.
        for (const char *own : {"/private", "/staging"}) {
            const QByteArray path = folder + own;
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
            QCOMPARE(::chown(path.constData(), runner, group), 0);
        }
        const QByteArray secret = folder + '/' + behind;
        if (behindExists) {
            QFile file(QFile::decodeName(secret));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kept) == kept.size());
            file.close();
            QCOMPARE(::chown(secret.constData(), runner, group), 0);
        }
        const QByteArray staged = folder + "/staging/maj.txt";
        QCOMPARE(::symlink(secret.constData(), staged.constData()), 0);
        QCOMPARE(::lchown(staged.constData(), shared.third, shared.third), 0);
        RUN_ROW_IN_CHILD(asNobody ? ChildUser::Nobody : ChildUser::Same, {shared.variable()});
    }
    WorkDir dir(qEnvironmentVariable(kSharedFolderVariable));
    dir.write("data/ver.txt", kInstalled);
    dir.writeSettings(server->url("/maj.txt"));
    server->route("/maj.txt", FaultServer::ok(kNewest));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    Window window;
    BoxCatcher boxes;
    LinkPlanter planter("maj.txt", "staging/maj.txt");

    click(&window, QStringLiteral("Chercher"));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QVERIFY(planter.planted());
    QCOMPARE(boxes.boxes[0].title, title);
    QCOMPARE(boxes.boxes[0].text, text);
    QCOMPARE(dir.read(behind), behindExists ? kept : QByteArray());
    QCOMPARE(dir.exists(behind), behindExists);
    if (asNobody) {
        QCOMPARE(QFileInfo(QStringLiteral("maj.txt")).symLinkTarget(), QDir::current().filePath(behind));
    } else {
        QCOMPARE(dir.read("maj.txt"), kNewest);
        struct stat status;
        QCOMPARE(::lstat("maj.txt", &status), 0);
        QVERIFY(S_ISREG(status.st_mode));
        QCOMPARE(status.st_mode & 07777, 0666 & ~mask); // as a plain create makes it
    }
    QCOMPARE(dir.entries(), QStringList({"data", "maj.txt", "private", "staging"}));
}

// Where the working folder or the earlier file refuses the change (made
// immutable), the box names the system's reason: also when the folder turns
// so while the download runs and refuses the new file its final name.
void TestDownloads::refusedNameNamesTheReason_data()
{
    QTest::addColumn<QString>("immutable");  // made immutable
    QTest::addColumn<bool>("duringDownload"); // once the request came; else before the click
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString reason = qt_error_string(EPERM);
    const QString unsaved = QStringLiteral("Erreur Telechargement: impossible d'enregistrer maj.txt: %1.").arg(reason);
    QTest::newRow("folder refuses new names") << "." << false << "HTTP"
                                              << QStringLiteral("Unable to save the file maj.txt: %1.").arg(reason);
    QTest::newRow("folder refuses new names during the download") << "." << true << "Erreur" << unsaved;
    QTest::newRow("earlier file refuses being replaced") << "maj.txt" << false << "Erreur" << unsaved;
}

void TestDownloads::refusedNameNamesTheReason()
{
    QFETCH(QString, immutable);
    QFETCH(bool, duringDownload);
    QFETCH(QString, title);
    QFETCH(QString, text);
    WorkDir dir;
    dir.write("data/ver.txt", kInstalled);
    dir.write("maj.txt", kNewer);
    dir.writeSettings(server->url("/maj.txt"));
    server->route("/maj.txt", FaultServer::ok(kNewest));
    if (!setImmutable(immutable, true))
        QSKIP(qPrintable(QStringLiteral("cannot make %1 immutable: %2").arg(immutable, qt_error_string(errno))));
    // Takes the flag off even when a check below fails, so that the folder can be removed.
    const auto restore = qScopeGuard([&] { setImmutable(immutable, false); });
    if (duringDownload) {
        QVERIFY(setImmutable(immutable, false));
        // The server answers after this: the download's file is open by then.
        connect(server, &FaultServer::requestReceived, server, [&] { setImmutable(immutable, true); });
    }
    Window window;
    BoxCatcher boxes;

    click(&window, QStringLiteral("Chercher"));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, title);
    QCOMPARE(boxes.boxes[0].text, text);
    QCOMPARE(dir.read("maj.txt"), kNewer);
}

void TestDownloads::fullDiskNamesTheCause_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit"); // bytes a file may hold
    QTest::newRow("stops short midway") << 1024 * 1024 << 100000;
    QTest::newRow("stops short in the last bytes") << 10000 << 5000;
}

void TestDownloads::fullDiskNamesTheCause()
{
    QFETCH(int, size);
    QFETCH(int, limit);
    WorkDir dir;
    dir.write("data/ver.txt", kInstalled);
    dir.write("maj.txt", kNewer);
    dir.write("update.zip", kOldUpdate);
    dir.writeSettings(server->url("/maj.txt"), server->url("/update.zip"));
    server->route("/update.zip", FaultServer::ok(QByteArray(size, 'u')));
    Window window;
    BoxCatcher boxes;
    {
        FileSizeLimit full(limit);
        click(&window, QStringLiteral("Installer"));
        QTRY_COMPARE(boxes.boxes.size(), 1);
    }

    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Erreur"));
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Erreur Telechargement: Cannot write to update.zip: %1.")
                                      .arg(QString::fromLocal8Bit(std::strerror(EFBIG))));
    QCOMPARE(dir.read("update.zip"), kOldUpdate);
    QCOMPARE(dir.entries(), QStringList({"data", "maj.txt", "update.zip"}));
}

void TestDownloads::credentials_data()
{
    QTest::addColumn<QString>("userInfo");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // part of the box's text
    QTest::newRow("right password") << "alice:s3cret-pw" << "Info" << kNew;
    QTest::newRow("wrong password") << "alice:wr0ng-pw" << "Erreur" << "401";
    QTest::newRow("no credentials") << "" << "Erreur" << "401";
}

void TestDownloads::credentials()
{
    QFETCH(QString, userInfo);
    QFETCH(QString, title);
    QFETCH(QString, text);
    WorkDir dir;
    dir.write("data/ver.txt", kInstalled);
    server->route("/maj.txt", guarded(kNewer));
    dir.writeSettings(withUserInfo(server->url("/maj.txt"), userInfo));
    Window window;
    BoxCatcher boxes;

    click(&window, QStringLiteral("Chercher"));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, title);
    QVERIFY2(boxes.boxes[0].text.contains(text), qPrintable(boxes.boxes[0].text));
    QVERIFY(!boxes.boxes[0].text.contains(QStringLiteral("-pw")));
    QCOMPARE(dir.exists("maj.txt"), title == QLatin1String("Info"));
}

// The check's credentials are not offered to the update's host when it asks.
void TestDownloads::credentialsStayWithTheirHost()
{
    FaultServer other;
    QVERIFY(other.start());
    WorkDir dir;
    dir.write("data/ver.txt", kInstalled);
    server->route("/maj.txt", guarded(kNewer));
    other.route("/update.zip", guarded(kNewUpdate));
    dir.writeSettings(withUserInfo(server->url("/maj.txt"), QStringLiteral("alice:s3cret-pw")), other.url("/update.zip"));
    Window window;
    BoxCatcher boxes;

    click(&window, QStringLiteral("Chercher"));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, kNew);
    click(&window, QStringLiteral("Installer"));
    QTRY_COMPARE(boxes.boxes.size(), 2);
    QVERIFY2(boxes.boxes[1].text.contains(QStringLiteral("401")), qPrintable(boxes.boxes[1].text));
    QVERIFY(!other.requests().isEmpty());
    for (const FaultServer::Request &request : other.requests())
        QCOMPARE(request.header("Authorization"), QByteArray());
    QVERIFY(!dir.exists("update.zip"));
}

void TestDownloads::secondStartAbandonsFirst_data()
{
    QTest::addColumn<FaultServer::Response>("first"); // served for the first /update.zip
    QTest::addColumn<QString>("again");               // the button of the second start

    FaultServer::Response stalled = FaultServer::ok("a new update, never finished");
    stalled.contentLength = 1000;
    stalled.stallAfterBody = true;
    // Both end well after the second start has been made.
    FaultServer::Response delayed = FaultServer::ok("the update that came first");
    delayed.delayMs = 400;
    FaultServer::Response cut = delayed;
    cut.contentLength = 1000;
    for (const QString &again : {QStringLiteral("Chercher"), QStringLiteral("Installer")}) {
        const QByteArray a = again.toLatin1();
        QTest::addRow("stalled, then %s", a.data()) << stalled << again;
        QTest::addRow("delayed full body, then %s", a.data()) << delayed << again;
        QTest::addRow("cut short after the second start, then %s", a.data()) << cut << again;
    }
}

void TestDownloads::secondStartAbandonsFirst()
{
    QFETCH(FaultServer::Response, first);
    QFETCH(QString, again);
    const bool checkAgain = again == QLatin1String("Chercher");
    WorkDir dir;
    writeEarlierFiles(dir);
    dir.writeSettings(server->url("/maj.txt"), server->url("/update.zip"));
    server->route("/update.zip", first);
    server->route("/maj.txt", FaultServer::ok(kNewer));
    QSignalSpy served(server, &FaultServer::requestReceived);
    QSignalSpy ended(server, &FaultServer::responseEnded);
    const auto updateEnds = [&ended] {
        return std::count_if(ended.begin(), ended.end(),
                             [](const QList<QVariant> &args) { return args.at(0).toByteArray() == "/update.zip"; });
    };
    Window window;
    BoxCatcher boxes;

    click(&window, QStringLiteral("Installer"));
    QTRY_COMPARE(served.size(), 1); // the first download is under way
    // Qt reports progress at most every 100 ms: the first download's report, as it would come.
    reportProgress(&window, 28, 1000);
    server->route("/update.zip", FaultServer::ok(kNewUpdate));
    click(&window, again);
    QVERIFY2(updateEnds() == 0, "the first response ended before the second start");
    QVERIFY(barIsEmpty(&window)); // the abandoned download no longer shows
    if (checkAgain)
        QTRY_COMPARE(boxes.boxes.size(), 1);
    else
        QTRY_COMPARE(dir.read("update.zip"), kNewUpdate);

    // Let the abandoned response come to its end; it must change nothing.
    if (first.stallAfterBody) {
        QTest::qWait(200);
    } else {
        QTRY_COMPARE(updateEnds(), checkAgain ? 1 : 2);
        QTest::qWait(50); // room for a client that still listened to react
    }
    QCOMPARE(served.size(), 2);
    QCOMPARE(boxes.boxes.size(), checkAgain ? 1 : 0);
    if (checkAgain)
        QCOMPARE(boxes.boxes[0].text, kNew);
    QCOMPARE(dir.read("update.zip"), checkAgain ? kOldUpdate : kNewUpdate);
    QCOMPARE(dir.read("maj.txt"), kNewer);
    QCOMPARE(dir.entries(), QStringList({"data", "maj.txt", "update.zip"}));
    QVERIFY(barIsFull(&window)); // the second download's
}

QTEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
