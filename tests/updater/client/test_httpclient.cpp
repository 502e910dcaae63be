/*
 * Drives HttpClient against local FaultServer instances to check its request queue, body and
 * progress reports, error texts, credential handling, write failures, abort and TLS. Each test
 * builds a Session, whose spies record the client's requestFinished and dataReadProgress signals.
 * It then routes paths on one or more servers, fetches, and checks both the client's report and
 * the requests each server recorded. initTestCase makes a self-signed certificate with the openssl
 * program, and cleanup restores the default TLS configuration after every test, so CA changes made
 * by tls rows never reach the next row.
 */
#include "faultserver.h"
#include "filesizelimit.h"
#include "httpclient.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

// Lets Response be a column type in the data-driven tests and travel inside a QVariant.
Q_DECLARE_METATYPE(FaultServer::Response)

namespace {

constexpr int WaitMs = 30000; // generous: a slow resolver must not end a test early

// One client with its reports recorded and a buffer as download target.
struct Session
{
    HttpClient client;
    // Each report carries the request id at index 0 and the error flag at index 1, which is how
    // reported() and fetch() read it.
    QSignalSpy finished{&client, &HttpClient::requestFinished};
    // Arguments are bytes done and total; bodyAndProgress checks that they rise and that the total
    // matches.
    QSignalSpy progress{&client, &HttpClient::dataReadProgress};
    QBuffer body;

    // Opened once for writing; a test that fetches into it a second time clears and rewinds it
    // first, as credentials does.
    Session() { body.open(QIODevice::WriteOnly); }

    // Searches every report so far, not only the last, because several queued requests may end
    // between two checks.
    bool reported(int id) const
    {
        for (const auto &args : finished) {
            if (args.at(0).toInt() == id)
                return true;
        }
        return false;
    }

    // Queues host, optional user and GET; waits for the GET's report and answers its error flag.
    bool fetch(const QString &host, quint16 port, const QByteArray &path,
               HttpClient::ConnectionMode mode = HttpClient::ConnectionModeHttp,
               const QString *user = nullptr, const QString &password = QString())
    {
        client.setHost(host, mode, port);
        if (user)
            client.setUser(*user, password);
        // setHost and setUser also queue work with reports of their own, but only the GET's id is
        // awaited.
        const int id = client.get(QString::fromLatin1(path), &body);
        if (!QTest::qWaitFor([&] { return reported(id); }, WaitMs))
            qFatal("request %d never ended", id);
        // The last report belongs to the GET, because the GET was queued after the host and the
        // user.
        return finished.last().at(1).toBool();
    }

    bool fetch(const FaultServer &server, const QByteArray &path)
    {
        // The scheme of the server's own URL picks the mode, so a server given useTls is fetched
        // over https.
        const bool tls = server.url().startsWith("https");
        return fetch("127.0.0.1", server.port(), path,
                     tls ? HttpClient::ConnectionModeHttps : HttpClient::ConnectionModeHttp);
    }
};

// Bytes cycle through the 23 letters a to w; for example, index 25 gives 25 % 23 = 2, which is
// 'c'.
QByteArray pattern(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char('a' + i % 23);
    return data;
}

// The zlib stream of `data` ("deflate" in HTTP): qCompress without its length prefix.
QByteArray zlibStream(const QByteArray &data)
{
    return qCompress(data).mid(4);
}

// `data` as a gzip file: the raw deflate stream of zlibStream in gzip's frame.
QByteArray gzipFile(const QByteArray &data)
{
    const QByteArray zlib = zlibStream(data);
    // A bitwise CRC over data with eight shifts per byte: the mask 0u - (crc & 1) is all ones when
    // the low bit is set and zero otherwise, so the constant is XORed in only then.
    quint32 crc = 0xffffffff;
    for (char c : data) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    QByteArray file("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    file += zlib.mid(2, zlib.size() - 6); // no zlib header, no Adler-32
    // The trailer is the complemented CRC followed by the data length, each written low byte
    // first; a length of 200000 gives the bytes 0x40, 0x0d, 0x03, 0x00.
    for (quint32 word : {~crc, quint32(data.size())}) {
        for (int byte = 0; byte < 4; ++byte)
            file += char(word >> (8 * byte));
    }
    return file;
}

// A body sent as the server's file under a Content-Encoding label.
FaultServer::Response labelled(const QByteArray &body, const QByteArray &encoding)
{
    // The body is served unchanged and only the label is added, so the client receives compressed
    // bytes under an encoding header.
    FaultServer::Response response = FaultServer::ok(body);
    response.headers.append({QByteArray("Content-Encoding"), encoding});
    return response;
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void queueRunsInOrderAndReportsLater();
    void bodyAndProgress_data();
    void bodyAndProgress();
    void pathIsSentAsGiven_data();
    void pathIsSentAsGiven();
    void failedResponses_data();
    void failedResponses();
    void unreachableHosts_data();
    void unreachableHosts();
    void credentials_data();
    void credentials();
    void credentialsStayWithTheirOrigin_data();
    void credentialsStayWithTheirOrigin();
    void deviceWriteFailure();
    void shortWriteNamesTheCause_data();
    void shortWriteNamesTheCause();
    void abortDropsEveryRequest_data();
    void abortDropsEveryRequest();
    void tls_data();
    void tls();

private:
    QTemporaryDir certDir;
    QSslCertificate certificate;
    QSslKey key;
    QSslConfiguration defaultTls;
};

void TestHttpClient::initTestCase()
{
    // Saved before any test changes it, so cleanup can put it back after each test function.
    defaultTls = QSslConfiguration::defaultConfiguration();
    // A self-signed certificate for 127.0.0.1, made for this run only.
    QProcess openssl;
    openssl.setWorkingDirectory(certDir.path());
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                              "-keyout", "key.pem", "-out", "cert.pem", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1"});
    // When openssl is missing or fails, certificate and key stay null, and tls checks for that.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return; // the TLS rows skip themselves
    QFile certFile(certDir.filePath("cert.pem")), keyFile(certDir.filePath("key.pem"));
    if (certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly)) {
        certificate = QSslCertificate(&certFile);
        // A failed read leaves a null key, which tls also checks for.
        key = QSslKey(&keyFile, QSsl::Rsa);
    }
}

void TestHttpClient::cleanup()
{
    // The trusted rows of tls add the test certificate to the process-wide default, so it has to
    // be reset before the next test.
    QSslConfiguration::setDefaultConfiguration(defaultTls);
}

void TestHttpClient::queueRunsInOrderAndReportsLater()
{
    FaultServer a, b;
    QVERIFY(a.start() && b.start());
    a.route("/a", FaultServer::ok("alpha"));
    b.route("/b", FaultServer::ok("beta"));
    Session s;
    QBuffer second;
    second.open(QIODevice::WriteOnly);

    // Every call here, not only get, returns an id and later sends its own report, so five calls
    // must produce five reports in call order.
    const QList<int> ids = {s.client.setHost("127.0.0.1", HttpClient::ConnectionModeHttp, a.port()),
                            s.client.get("/a", &s.body),
                            s.client.setUser("someone", "pw"),
                            s.client.setHost("127.0.0.1", HttpClient::ConnectionModeHttp, b.port()),
                            s.client.get("/b", &second)};
    // No report is emitted inside the calls themselves; reports come only from the event loop.
    QCOMPARE(s.finished.count(), 0);
    // Ids rise strictly in the order the calls were made.
    for (int i = 1; i < ids.size(); ++i)
        QVERIFY(ids[i] > ids[i - 1]);

    QTRY_COMPARE_WITH_TIMEOUT(s.finished.count(), ids.size(), WaitMs);
    QTest::qWait(50); // nothing more may follow
    QCOMPARE(s.finished.count(), ids.size());
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(s.finished[i], (QList<QVariant>{ids[i], false}));
    QCOMPARE(s.body.data(), QByteArray("alpha"));
    QCOMPARE(second.data(), QByteArray("beta"));
    // Each server saw exactly one GET, which shows that the change of host took effect for the
    // second get.
    QCOMPARE(a.requests().size(), 1);
    QCOMPARE(b.requests().size(), 1);
    QCOMPARE(b.requests().first().path, QByteArray("/b"));
}

void TestHttpClient::bodyAndProgress_data()
{
    QTest::addColumn<FaultServer::Response>("response");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<qint64>("total");

    // Three MiB plus 17 bytes, so the body spans many reads and its size is not a whole number of
    // MiB.
    const QByteArray big = pattern(3 * 1024 * 1024 + 17);
    FaultServer::Response unknownLength = FaultServer::ok(big);
    // NoLength makes send() write Connection: close and no Content-Length, so the body ends at the
    // disconnect and the expected progress total is 0.
    unknownLength.contentLength = FaultServer::NoLength;
    FaultServer::Response delayed = FaultServer::ok("late");
    // The reply goes out 200 ms after the request, from a timer in FaultServer::answer.
    delayed.delayMs = 200;

    QTest::newRow("small") << FaultServer::ok("hello") << QByteArray("hello") << qint64(5);
    QTest::newRow("empty") << FaultServer::ok("") << QByteArray() << qint64(0);
    QTest::newRow("large") << FaultServer::ok(big) << big << qint64(big.size());
    QTest::newRow("unknown length") << unknownLength << big << qint64(0);
    QTest::newRow("delayed") << delayed << QByteArray("late") << qint64(4);
    // bodyAndProgress routes /target, and the expected body and total are those of the final
    // response after the redirect.
    QTest::newRow("redirect") << FaultServer::redirect("/target") << QByteArray("target") << qint64(6);
    // Stored as sent, as a .tar.gz served with "Content-Encoding: gzip" must be.
    const QByteArray gz = gzipFile(pattern(200000));
    const QByteArray zlib = zlibStream(pattern(200000));
    // The expected body is the compressed bytes and the total is their size, so any decoding by
    // the client would fail the comparison.
    QTest::newRow("labelled gzip") << labelled(gz, "gzip") << gz << qint64(gz.size());
    QTest::newRow("labelled deflate") << labelled(zlib, "deflate") << zlib << qint64(zlib.size());
}

void TestHttpClient::bodyAndProgress()
{
    QFETCH(FaultServer::Response, response);
    QFETCH(QByteArray, expected);
    QFETCH(qint64, total);
    FaultServer server;
    QVERIFY(server.start());
    server.route("/file", response);
    server.route("/target", FaultServer::ok("target"));
    Session s;

    // fetch returns the error flag, so the negated call asserts success.
    QVERIFY(!s.fetch(server, "/file"));
    QCOMPARE(s.body.data(), expected);
    qint64 previous = 0;
    // Progress done values must never fall, and each one must report the row's total.
    for (const auto &args : s.progress) {
        QVERIFY(args.at(0).toLongLong() >= previous);
        previous = args.at(0).toLongLong();
        QCOMPARE(args.at(1).toLongLong(), total);
    }
    // An empty body may produce no progress at all, so the final value is compared with the body
    // size only when the body is nonempty.
    if (!expected.isEmpty())
        QCOMPARE(previous, qint64(expected.size()));
}

void TestHttpClient::pathIsSentAsGiven_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("sent");

    // An empty path is sent as the root, /.
    QTest::newRow("empty") << QByteArray() << QByteArray("/");
    QTest::newRow("plain") << QByteArray("/dl/maj.txt") << QByteArray("/dl/maj.txt");
    // Escapes go out exactly as given: %25 is neither decoded to % nor encoded again to %2525.
    QTest::newRow("escapes") << QByteArray("/a%20b/%C3%A9t%C3%A9/x%3Fy%23z%25.txt")
                             << QByteArray("/a%20b/%C3%A9t%C3%A9/x%3Fy%23z%25.txt");
    QTest::newRow("sub-delims") << QByteArray("/f!$&'()*+,;=:@.txt") << QByteArray("/f!$&'()*+,;=:@.txt");
}

void TestHttpClient::pathIsSentAsGiven()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, sent);
    FaultServer server;
    QVERIFY(server.start());
    Session s;

    // The result is ignored here; the server has no route and answers 404, and only what it
    // received is checked.
    s.fetch(server, path);
    QCOMPARE(server.requests().size(), 1);
    const FaultServer::Request request = server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, sent);
    // Request::header finds the name regardless of case, and the value is lowercased so that
    // Keep-Alive also passes.
    QCOMPARE(request.header("Connection").toLower(), QByteArray("keep-alive"));
    QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
}

void TestHttpClient::failedResponses_data()
{
    QTest::addColumn<FaultServer::Response>("response");
    QTest::addColumn<QString>("expected");

    FaultServer::Response cut = FaultServer::ok("0123456789");
    // Content-Length promises 100 bytes but only 10 are sent; send() then disconnects because the
    // promised length exceeds the body, so the client sees the connection close.
    cut.contentLength = 100;
    FaultServer::Response silent;
    // With silent set, answer() writes nothing and leaves the connection open, so only the
    // transfer timeout ends the request.
    silent.silent = true;
    FaultServer::Response stalled = cut;
    // A copy of cut with stallAfterBody set: send() returns before disconnecting, so the partial
    // body just waits until the timeout.
    stalled.stallAfterBody = true;
    FaultServer::Response locked = FaultServer::ok("secret page");
    locked.user = "u";
    // The route requires credentials and the client gives none, so the server answers 401 with a
    // Basic challenge.
    locked.password = "p";

    QTest::newRow("404") << FaultServer::status(404, "missing page") << "HTTP 404 Not Found";
    QTest::newRow("500") << FaultServer::status(500, "error page") << "HTTP 500 Internal Server Error";
    // Only the status code has to appear in the message here.
    QTest::newRow("redirect without location") << FaultServer::status(302, "moved") << "HTTP 302";
    // /f redirects to itself, so the client keeps following until its redirect limit.
    QTest::newRow("redirect loop") << FaultServer::redirect("/f", 301) << "Too many redirects";
    QTest::newRow("challenge without user") << locked << "Authentication required";
    QTest::newRow("body cut short") << cut << "closed";
    QTest::newRow("nothing sent") << silent << "timed out";
    QTest::newRow("stalled body") << stalled << "timed out";
}

void TestHttpClient::failedResponses()
{
    QFETCH(FaultServer::Response, response);
    QFETCH(QString, expected);
    FaultServer server;
    QVERIFY(server.start());
    server.route("/f", response);
    Session s;
    // A 300 ms timeout lets the silent and stalled rows fail quickly.
    s.client.setTransferTimeout(300);

    QVERIFY(s.fetch(server, "/f"));
    QVERIFY2(s.client.errorString().contains(expected), qPrintable(s.client.errorString()));
    // Responses below 300 may already have written part of their body, so only error statuses are
    // checked for an empty buffer.
    if (response.status >= 300)
        QCOMPARE(s.body.data(), QByteArray()); // an error page is never taken for the file
}

void TestHttpClient::unreachableHosts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("refusedPort");
    QTest::addColumn<QString>("expected");

    // An empty host fails before any connection is attempted.
    QTest::newRow("empty host") << QString() << false << "No host name";
    QTest::newRow("refused port") << "127.0.0.1" << true << "refused";
    QTest::newRow("unknown host") << "no-such-host.invalid" << false << "not found";
}

void TestHttpClient::unreachableHosts()
{
    QFETCH(QString, host);
    QFETCH(bool, refusedPort);
    QFETCH(QString, expected);
    quint16 port = 0;
    if (refusedPort) { // a port that was free a moment ago
        FaultServer closed;
        QVERIFY(closed.start());
        // closed is destroyed at the closing brace, leaving the port with no listener, so the
        // connection is refused.
        port = closed.port();
    }
    Session s;

    QVERIFY(s.fetch(host, port, "/maj.txt"));
    QVERIFY2(s.client.errorString().contains(expected, Qt::CaseInsensitive),
             qPrintable(s.client.errorString()));
}

void TestHttpClient::credentials_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("right") << "anne" << "s3cret-Pw" << true;
    QTest::newRow("wrong password") << "anne" << "wr0ng-Pw" << false;
    QTest::newRow("no password") << "anne" << QString() << false;
    QTest::newRow("no user") << QString() << QString() << false;
}

void TestHttpClient::credentials()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    FaultServer server;
    QVERIFY(server.start());
    FaultServer::Response locked = FaultServer::ok("members only");
    locked.user = "anne";
    locked.password = "s3cret-Pw";
    server.route("/locked", locked);
    Session s;
    const QString rightUser = "anne";

    // A first success must not leave its credentials in use for later requests.
    QVERIFY(!s.fetch("127.0.0.1", server.port(), "/locked", HttpClient::ConnectionModeHttp,
                     &rightUser, "s3cret-Pw"));
    // The buffer is emptied and rewound so that the second body is compared on its own.
    s.body.buffer().clear();
    s.body.seek(0);
    // The second fetch runs on the same client with the row's credentials, so a login left over
    // from the first fetch would make the refused rows pass.
    const bool failed = s.fetch("127.0.0.1", server.port(), "/locked",
                                HttpClient::ConnectionModeHttp, &user, password);

    QCOMPARE(failed, !accepted);
    QCOMPARE(s.body.data(), accepted ? QByteArray("members only") : QByteArray());
    if (!accepted)
        QVERIFY2(s.client.errorString().contains("Authentication required"),
                 qPrintable(s.client.errorString()));
    // Neither password may appear in the error text.
    for (const QString &secret : {QString("s3cret-Pw"), QString("wr0ng-Pw")})
        QVERIFY(!s.client.errorString().contains(secret));
    // The user name must not end up in the request path or in the Host header.
    for (const FaultServer::Request &request : server.requests()) {
        QVERIFY(!request.path.contains("anne"));
        QVERIFY(!request.header("Host").contains("anne"));
    }
}

void TestHttpClient::credentialsStayWithTheirOrigin_data()
{
    QTest::addColumn<QByteArray>("path");  // fetched after a login on the first server
    QTest::addColumn<bool>("onFirst");     // on the first server with the user given again, else on the other without
    QTest::addColumn<bool>("accepted");

    QTest::newRow("other host, no user given") << QByteArray("/locked") << false << false;
    QTest::newRow("redirect to other host") << QByteArray("/to-other") << true << false;
    QTest::newRow("redirect on the same host") << QByteArray("/to-self") << true << true;
}

void TestHttpClient::credentialsStayWithTheirOrigin()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, onFirst);
    QFETCH(bool, accepted);
    FaultServer first, other;
    QVERIFY(first.start() && other.start());
    FaultServer::Response locked = FaultServer::ok("members only");
    locked.user = "anne";
    locked.password = "s3cret-Pw";
    // Both servers guard /locked with the same credentials, so only the Authorization header
    // decides the result.
    for (FaultServer *server : {&first, &other})
        server->route("/locked", locked);
    // first.url builds an absolute URL on another port, so this redirect leads to a different
    // origin.
    first.route("/to-other", FaultServer::redirect(other.url("/locked")));
    first.route("/to-self", FaultServer::redirect(first.url("/locked")));
    Session s;
    const QString anne = "anne";

    // The login on first; each row then fetches once more, either on first with anne given again
    // or on other with no user.
    QVERIFY(!s.fetch("127.0.0.1", first.port(), "/locked", HttpClient::ConnectionModeHttp, &anne, "s3cret-Pw"));
    const bool failed = onFirst ? s.fetch("127.0.0.1", first.port(), path, HttpClient::ConnectionModeHttp,
                                          &anne, "s3cret-Pw")
                                : s.fetch(other, path);

    QCOMPARE(failed, !accepted);
    if (!accepted)
        QVERIFY2(s.client.errorString().contains("Authentication required"),
                 qPrintable(s.client.errorString()));
    // other receives requests only in the two refused rows, and none of those requests may carry
    // an Authorization header.
    QCOMPARE(other.requests().isEmpty(), accepted);
    for (const FaultServer::Request &request : other.requests())
        QCOMPARE(request.header("Authorization"), QByteArray());
}

void TestHttpClient::deviceWriteFailure()
{
    FaultServer server;
    QVERIFY(server.start());
    server.route("/big", FaultServer::ok(pattern(1024 * 1024)));
    // Every write to /dev/full fails; Unbuffered makes the failure appear at the write itself
    // rather than at a later flush.
    QFile full("/dev/full");
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("no /dev/full here");
    Session s;
    s.client.setHost("127.0.0.1", HttpClient::ConnectionModeHttp, server.port());
    const int id = s.client.get("/big", &full);

    QTRY_VERIFY_WITH_TIMEOUT(s.reported(id), WaitMs);
    QCOMPARE(s.finished.last().at(1).toBool(), true);
    QVERIFY2(s.client.errorString().contains("/dev/full"), qPrintable(s.client.errorString()));
    // The message must include the device's own errorString.
    QVERIFY(s.client.errorString().contains(full.errorString()));
}

void TestHttpClient::shortWriteNamesTheCause_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit"); // bytes a file may hold
    // Large chunks go to the file at once and stop short midway; a small body
    // waits in the device's buffer and stops short when it is flushed at the end.
    QTest::newRow("large body") << 1024 * 1024 << 100000;
    QTest::newRow("small body") << 10000 << 5000;
}

void TestHttpClient::shortWriteNamesTheCause()
{
    QFETCH(int, size);
    QFETCH(int, limit);
    FaultServer server;
    QVERIFY(server.start());
    server.route("/update.zip", FaultServer::ok(pattern(size)));
    QTemporaryDir dir;
    QFile file(dir.filePath("update.zip"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    Session s;
    s.client.setHost("127.0.0.1", HttpClient::ConnectionModeHttp, server.port());
    {
        // Only within this scope can the file hold at most limit bytes, so writes past that point
        // fail with EFBIG, as the expected message shows.
        FileSizeLimit full(limit);
        const int id = s.client.get("/update.zip", &file);
        QTRY_VERIFY_WITH_TIMEOUT(s.reported(id), WaitMs);
    }

    QCOMPARE(s.finished.last().at(1).toBool(), true);
    // The exact text is checked: the file name first, then the system message for EFBIG in the
    // local encoding.
    QCOMPARE(s.client.errorString(),
             QStringLiteral("Cannot write to %1: %2").arg(file.fileName(), QString::fromLocal8Bit(std::strerror(EFBIG))));
}

void TestHttpClient::abortDropsEveryRequest_data()
{
    QTest::addColumn<bool>("whileRunning");
    QTest::newRow("while the GET runs") << true;
    QTest::newRow("before anything ran") << false;
}

void TestHttpClient::abortDropsEveryRequest()
{
    QFETCH(bool, whileRunning);
    FaultServer server;
    QVERIFY(server.start());
    FaultServer::Response stalled = FaultServer::ok("part");
    // The response promises 1000 bytes, sends 4 and stalls, so the first GET stays open while
    // /next waits behind it.
    stalled.contentLength = 1000;
    stalled.stallAfterBody = true;
    server.route("/stall", stalled);
    server.route("/next", FaultServer::ok("next"));
    Session s;
    // Counts the requests the server actually received, which tells whether /next was ever sent.
    QSignalSpy received(&server, &FaultServer::requestReceived);

    s.client.setHost("127.0.0.1", HttpClient::ConnectionModeHttp, server.port());
    s.client.get("/stall", &s.body);
    s.client.get("/next", &s.body);
    if (whileRunning)
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, WaitMs);
    const int reportsBefore = s.finished.count();
    s.client.abort();
    // 200 ms gives any late report or queued request time to appear; none may.
    QTest::qWait(200);
    QCOMPARE(s.finished.count(), reportsBefore);
    // Neither queued GET produced a report, and /next was never sent.
    QCOMPARE(received.count(), whileRunning ? 1 : 0);

    // The client works as before after an abort.
    QBuffer next;
    next.open(QIODevice::WriteOnly);
    s.client.setHost("127.0.0.1", HttpClient::ConnectionModeHttp, server.port());
    const int id = s.client.get("/next", &next);
    QTRY_VERIFY_WITH_TIMEOUT(s.reported(id), WaitMs);
    // Exactly two more reports arrive, for the new setHost and get, and none for the aborted
    // requests.
    QCOMPARE(s.finished.count(), reportsBefore + 2);
    QCOMPARE(s.finished.last().at(1).toBool(), false);
    QCOMPARE(next.data(), QByteArray("next"));
}

void TestHttpClient::tls_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("toPlain");   // the https server redirects to plain http
    QTest::addColumn<bool>("fromPlain"); // the fetch starts on plain http, redirected to https
    QTest::addColumn<QString>("expected"); // empty: success

    QTest::newRow("trusted") << true << false << false << QString();
    QTest::newRow("untrusted") << false << false << false << "self-signed";
    QTest::newRow("redirect to http") << true << true << false << "Insecure redirect";
    QTest::newRow("redirect from http, trusted") << true << false << true << QString();
    QTest::newRow("redirect from http, untrusted") << false << false << true << "self-signed";
}

void TestHttpClient::tls()
{
    QFETCH(bool, trusted);
    QFETCH(bool, toPlain);
    QFETCH(bool, fromPlain);
    QFETCH(QString, expected);
    if (certificate.isNull() || key.isNull())
        QSKIP("openssl could not make a test certificate");
    if (trusted) {
        // Adds the self-signed certificate as a CA to the process-wide default; cleanup undoes
        // this.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    FaultServer plain, secure;
    // useTls must come before start, because url() and incomingConnection read the certificate and
    // so serve https.
    secure.useTls(certificate, key);
    QVERIFY(plain.start() && secure.start());
    plain.route("/maj.txt", FaultServer::ok("plain"));
    plain.route("/to-https", FaultServer::redirect(secure.url("/maj.txt")));
    // In toPlain rows the https server sends the client down to http, which must be refused.
    secure.route("/maj.txt", toPlain ? FaultServer::redirect(plain.url("/maj.txt"))
                                     : FaultServer::ok("secure"));
    Session s;

    // The error flag is expected exactly when an error text is.
    QCOMPARE(s.fetch(fromPlain ? plain : secure, fromPlain ? "/to-https" : "/maj.txt"), !expected.isEmpty());
    if (expected.isEmpty()) {
        QCOMPARE(s.body.data(), QByteArray("secure"));
    } else {
        QVERIFY2(s.client.errorString().contains(expected, Qt::CaseInsensitive),
                 qPrintable(s.client.errorString()));
        QCOMPARE(s.body.data(), QByteArray());
    }
    // plain may only be asked for the redirecting path; a request for /maj.txt there would mean
    // the client followed the redirect down to http.
    for (const FaultServer::Request &request : plain.requests())
        QCOMPARE(request.path, QByteArray("/to-https"));
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_httpclient.moc"
