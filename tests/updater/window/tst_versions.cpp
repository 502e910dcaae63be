// Version files and the comparison, without a window.
#include "childrow.h"
#include "downloadtarget.h"
#include "versions.h"
#include "workdir.h"

#include <QtTest>
#include <climits>
#include <cstring>

// Version and Verdict need metatypes to be columns of the data tables below.
Q_DECLARE_METATYPE(Version)
Q_DECLARE_METATYPE(Verdict)

namespace {

// A sequential device that makes its content while it is read, from pieces
// each repeated many times: a line of any length costs the test no memory.
// It can fail once a given number of bytes has been read.
class RepeatingDevice : public QIODevice
{
public:
    // One stretch of content: bytes, repeated times times in a row.
    struct Piece
    {
        QByteArray bytes;
        qint64 times;
    };

    // A failAfter of -1 never fails; any other value makes every read that starts once that many
    // bytes are handed out fail.
    explicit RepeatingDevice(const QList<Piece> &content, qint64 failAfter = -1)
        : failAfter(failAfter)
    {
        // Short pieces are handed out in blocks of about 4 KiB, as a file
        // would be: one byte a read would make a long line cost seconds.
        for (const Piece &piece : content) {
            // Empty or non-positive pieces are dropped: readData takes offset modulo the piece
            // length, which an empty piece would make zero.
            if (piece.bytes.isEmpty() || piece.times <= 0)
                continue;
            // size is the total the pieces stand for, counted before they are regrouped into
            // blocks.
            size += piece.bytes.size() * piece.times;
            // For "x" times 64 MiB, perBlock is 4096 / 1 = 4096, giving one 4096-byte piece
            // repeated 16384 times. For "\n2\n3\n" once, perBlock is 4096 / 5 = 819, so only the
            // remainder piece of 5 bytes is kept. A piece of 4096 bytes or more gets perBlock 1.
            const qint64 perBlock = qMax<qint64>(1, kBlock / piece.bytes.size());
            if (piece.times / perBlock > 0)
                pieces.append({piece.bytes.repeated(int(perBlock)), piece.times / perBlock});
            // The leftover repetitions become a single piece used once, so the byte total stays
            // equal to size.
            if (piece.times % perBlock > 0)
                pieces.append({piece.bytes.repeated(int(piece.times % perBlock)), 1});
        }
        // Opened here so that a reader can use the device straight after construction.
        open(QIODevice::ReadOnly);
    }

    // Sequential, so readers cannot seek or ask for a size and must take the content front to
    // back.
    bool isSequential() const override { return true; }
    // What is still to be made, plus anything QIODevice has already buffered from earlier readData
    // calls.
    qint64 bytesAvailable() const override { return size - handedOut + QIODevice::bytesAvailable(); }

    // Public so a test can check afterwards how far the reader went.
    qint64 handedOut = 0; // bytes given to the reader so far

protected:
    // Fills the buffer by walking the pieces from the current position, crossing into later pieces
    // until maxSize is reached or the content ends; at the end it returns 0.
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The check happens only at the start of a call: a read that begins below failAfter may
        // still hand out bytes past it, and the next call fails.
        if (failAfter >= 0 && handedOut >= failAfter) {
            setErrorString(QStringLiteral("injected read error"));
            return -1;
        }
        qint64 done = 0;
        while (done < maxSize && current < pieces.size()) {
            const Piece &piece = pieces[current];
            const qint64 length = piece.bytes.size();
            // Position within the current repetition of the piece.
            const qint64 piecePos = offset % length;
            // Copies at most up to the end of one repetition, so the memcpy never runs past the
            // piece's bytes.
            const qint64 n = qMin(maxSize - done, length - piecePos);
            std::memcpy(data + done, piece.bytes.constData() + piecePos, size_t(n));
            done += n;
            offset += n;
            // The piece is used up once its offset reaches length * times; reading then moves on
            // to the next piece from offset 0.
            if (offset == length * piece.times) {
                ++current;
                offset = 0;
            }
        }
        handedOut += done;
        return done;
    }
    // Read-only device: every write is refused.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    static constexpr qint64 kBlock = 4096;
    QList<Piece> pieces;
    qint64 failAfter;
    qint64 size = 0;
    int current = 0;   // piece being read
    // Counts across all repetitions, so offset % length gives the place in the current one.
    qint64 offset = 0; // bytes of that piece's repetitions already read
};

// This process's peak resident memory in KiB, from /proc: getrusage would
// also count the peak of the process this one was forked from.
qint64 peakMemoryKiB()
{
    // Reads the VmHWM line of /proc/self/status, such as "VmHWM:   51200 kB": the text after the
    // 6-character label is trimmed and its first field is taken, in KiB.
    QFile status(QStringLiteral("/proc/self/status"));
    // qFatal ends the process, so the loop never runs on an unopened file.
    if (!status.open(QIODevice::ReadOnly))
        qFatal("%s: %s", qPrintable(status.fileName()), qPrintable(status.errorString()));
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    // Reached only if the file has no VmHWM line; qFatal does not return.
    qFatal("no VmHWM in %s", qPrintable(status.fileName()));
}

} // namespace

// Needed so the list of pieces can be a column of longLines_data.
Q_DECLARE_METATYPE(QList<RepeatingDevice::Piece>)

class TestVersions : public QObject
{
    Q_OBJECT

private slots:
    void notation_data();
    void notation();
    void comparison_data();
    void comparison();
    void files_data();
    void files();
    void longLines_data();
    void longLines();
    void longLineMemory_data();
    void longLineMemory();
    void target_data();
    void target();
};

// Each row gives a line and the component parseComponent must return. A leading 0 reads octal and
// 0x hex, so "08" stops at the 8 and gives 0. Text after the number is ignored, and values out of
// range clamp: 0x80000000 is 2147483648, one past INT_MAX.
void TestVersions::notation_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("component");
    QTest::newRow("decimal") << QByteArray("12\n") << 12;
    QTest::newRow("octal") << QByteArray("010") << 8;
    QTest::newRow("hex") << QByteArray("0x1F") << 31;
    QTest::newRow("hex capital X") << QByteArray("0X1f") << 31;
    QTest::newRow("octal ends at 8") << QByteArray("08") << 0;
    QTest::newRow("negative") << QByteArray("-1") << -1;
    QTest::newRow("plus sign") << QByteArray("+5") << 5;
    QTest::newRow("blanks and tab") << QByteArray(" \t 7") << 7;
    QTest::newRow("word after") << QByteArray("2 beta") << 2;
    QTest::newRow("dotted") << QByteArray("1.2.3") << 1;
    QTest::newRow("CR LF") << QByteArray("3\r\n") << 3;
    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("only CR") << QByteArray("\r\n") << 0;
    QTest::newRow("text") << QByteArray("abc") << 0;
    QTest::newRow("largest") << QByteArray("2147483647") << INT_MAX;
    QTest::newRow("too large") << QByteArray("99999999999") << INT_MAX;
    QTest::newRow("too large hex") << QByteArray("0x80000000") << INT_MAX;
    QTest::newRow("too small") << QByteArray("-99999999999") << INT_MIN;
}

void TestVersions::notation()
{
    QFETCH(QByteArray, line);
    QFETCH(int, component);
    QCOMPARE(parseComponent(line), component);
}

// Expected results of isNewer: the first position that differs decides, positions missing on
// either side count as 0, and components compare as signed numbers. So {1, 2, 3} against {1, 2}
// compares 3 with 0 and is not newer.
void TestVersions::comparison_data()
{
    QTest::addColumn<Version>("installed");
    QTest::addColumn<Version>("offered");
    QTest::addColumn<bool>("newer");
    QTest::newRow("last higher") << Version{1, 2, 3} << Version{1, 2, 4} << true;
    QTest::newRow("same") << Version{1, 2, 3} << Version{1, 2, 3} << false;
    QTest::newRow("major up, minor down") << Version{1, 2, 3} << Version{2, 0, 0} << true;
    QTest::newRow("two: major up, minor down") << Version{1, 9} << Version{2, 0} << true;
    QTest::newRow("two: major up") << Version{1, 9} << Version{2, 9} << true;
    QTest::newRow("minor up, patch down") << Version{1, 2, 3} << Version{1, 3, 0} << true;
    QTest::newRow("shorter, minor up") << Version{1, 2, 3} << Version{1, 3} << true;
    QTest::newRow("shorter, equal") << Version{1, 2, 3} << Version{1, 2} << false;
    QTest::newRow("only major up") << Version{1, 2, 3} << Version{2} << true;
    QTest::newRow("major down") << Version{1, 2, 3} << Version{0, 9, 9} << false;
    QTest::newRow("signed: down to -1") << Version{0} << Version{-1} << false;
    QTest::newRow("signed: up from -1") << Version{-1} << Version{0} << true;
    QTest::newRow("installed missing positions count 0") << Version{1, 2} << Version{1, 2, 1} << true;
    QTest::newRow("installed missing, offered 0") << Version{1, 2} << Version{1, 2, 0} << false;
    QTest::newRow("nothing installed") << Version{} << Version{0, 0, 1} << true;
    QTest::newRow("nothing offered") << Version{1} << Version{} << false;
}

void TestVersions::comparison()
{
    QFETCH(Version, installed);
    QFETCH(Version, offered);
    QFETCH(bool, newer);
    QCOMPARE(isNewer(installed, offered), newer);
}

void TestVersions::files_data()
{
    // A null content stands for a missing file.
    QTest::addColumn<QByteArray>("installed");
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("unreadable");
    // A null string: the row expects no file to be named as unreadable.
    const QString none;
    QTest::newRow("with or without last break") << QByteArray("1\n2\n3") << QByteArray("1\n2\n3\n") << Verdict::NotNewer << none;
    QTest::newRow("CR LF") << QByteArray("1\r\n2\r\n3\r\n") << QByteArray("1\r\n2\r\n4\r\n") << Verdict::Newer << none;
    QTest::newRow("empty line counts 0") << QByteArray("0\n5\n") << QByteArray("\n6\n") << Verdict::Newer << none;
    QTest::newRow("fourth line passed over") << QByteArray("1\n2\n3\n") << QByteArray("1\n2\n3\n9\n") << Verdict::NotNewer << none;
    QTest::newRow("mixed notation") << QByteArray("010\n0x1F\n") << QByteArray("8\n32\n") << Verdict::Newer << none;
    QTest::newRow("installed empty") << QByteArray("") << QByteArray("0\n0\n1\n") << Verdict::Newer << none;
    QTest::newRow("installed missing") << QByteArray() << QByteArray("9\n") << Verdict::Unreadable << "data/ver.txt";
    QTest::newRow("offered missing") << QByteArray("1\n") << QByteArray() << Verdict::Unreadable << "maj.txt";
    // The offered file must name a version somewhere in its first three lines.
    QTest::newRow("offered empty") << QByteArray("1\n") << QByteArray("") << Verdict::NoVersion << none;
    QTest::newRow("offered blank lines") << QByteArray("1\n") << QByteArray(" \n\t\n\r\n") << Verdict::NoVersion << none;
    QTest::newRow("offered HTML page") << QByteArray("1\n") << QByteArray("<!DOCTYPE html>\n<html>\n<p>2 3</p>\n</html>\n")
                                       << Verdict::NoVersion << none;
    QTest::newRow("offered signs without digits") << QByteArray("1\n") << QByteArray("-\n+ 4\n") << Verdict::NoVersion << none;
    QTest::newRow("offered number only on line 4") << QByteArray("1\n") << QByteArray("a\nb\nc\n9\n") << Verdict::NoVersion << none;
    QTest::newRow("both empty") << QByteArray("") << QByteArray("") << Verdict::NoVersion << none;
    QTest::newRow("installed missing, offered empty") << QByteArray() << QByteArray("") << Verdict::Unreadable << "data/ver.txt";
    QTest::newRow("offered number only on line 3") << QByteArray("0\n0\n1\n") << QByteArray("\nx\n2\n") << Verdict::Newer << none;
    QTest::newRow("offered zero is a number") << QByteArray("0\n") << QByteArray("0\n") << Verdict::NotNewer << none;
    // A long line is passed over, not kept.
    const QByteArray longTail(24 * 1024 * 1024, 'x');
    QTest::newRow("offered long first line") << QByteArray("1\n9\n9\n") << "2" + longTail + "\n0\n0\n" << Verdict::Newer << none;
    QTest::newRow("installed long second line") << "1\n2" + longTail + "\n3\n" << QByteArray("1\n2\n3\n") << Verdict::NotNewer << none;
}

void TestVersions::files()
{
    QFETCH(QByteArray, installed);
    QFETCH(QByteArray, offered);
    QFETCH(Verdict, verdict);
    QFETCH(QString, unreadable);
    WorkDir dir;
    // A null content leaves the file absent, so compareVersionFiles meets a missing file and must
    // report it as unreadable.
    if (!installed.isNull())
        dir.write("data/ver.txt", installed);
    if (!offered.isNull())
        dir.write("maj.txt", offered);

    const VersionCheck check = compareVersionFiles("data/ver.txt", "maj.txt");
    QCOMPARE(check.verdict, verdict);
    // An unreadable verdict names the file followed by ": ", as in "maj.txt: ..."; every other row
    // must not start that way, since its expected name is empty.
    QCOMPARE(check.problem.startsWith(unreadable + ": "), !unreadable.isEmpty());
    // When the offered file names no version, the problem is the bare file name, with no reason
    // after it.
    if (verdict == Verdict::NoVersion)
        QCOMPARE(check.problem, QStringLiteral("maj.txt"));
}

void TestVersions::longLines_data()
{
    using Pieces = QList<RepeatingDevice::Piece>;
    QTest::addColumn<Pieces>("content");
    QTest::addColumn<qint64>("failAfter"); // -1: no read error
    QTest::addColumn<Version>("version");
    QTest::addColumn<bool>("numbered");
    const qint64 mib = 1024 * 1024;
    // 64 MiB of "x" after the 7 on the first line; the second and third lines must still be read.
    QTest::newRow("long tail after the number") << Pieces{{"7", 1}, {"x", 64 * mib}, {"\n2\n3\n", 1}} << qint64(-1) << Version{7, 2, 3} << true;
    QTest::newRow("three long lines") << Pieces{{"1", 1}, {" ", 16 * mib}, {"\n2", 1}, {"y", 16 * mib}, {"\r\n3", 1}, {"z", 16 * mib}}
                                      << qint64(-1) << Version{1, 2, 3} << true;
    QTest::newRow("long line without a number") << Pieces{{"x", 32 * mib}, {"\n", 1}} << qint64(-1) << Version{0} << false;
    // kVersionLineKept - 3 blanks, then the digit: the number starts inside the part of the line
    // that is kept.
    QTest::newRow("blanks before the number, within the kept start") << Pieces{{" ", kVersionLineKept - 3}, {"5\n6\n", 1}}
                                                                      << qint64(-1) << Version{5, 6} << true;
    // Line ends around the end of the kept start: the next line is still read whole.
    for (int extra = -2; extra <= 2; ++extra) {
        QTest::addRow("line of kept length %+d", extra)
            << Pieces{{"1", 1}, {"x", kVersionLineKept - 2 + extra}, {"\n2\n3\n", 1}} << qint64(-1) << Version{1, 2, 3} << true;
        QTest::addRow("CR LF at kept length %+d", extra)
            << Pieces{{"1", 1}, {"x", kVersionLineKept - 3 + extra}, {"\r\n2\r\n", 1}} << qint64(-1) << Version{1, 2} << true;
    }
    // Reading ends with the third line: a fourth line of a terabyte is not read.
    QTest::newRow("endless fourth line") << Pieces{{"1\n2\n3\n", 1}, {"9", qint64(1) << 40}} << qint64(-1) << Version{1, 2, 3} << true;
    // The error strikes after 1 MiB, inside the first line, which has already given 4, so the row
    // expects version {4}, still numbered.
    QTest::newRow("read error in a long first line") << Pieces{{"4", 1}, {"x", 8 * mib}} << mib << Version{4} << true;
    // The first read fails, so nothing is known: an empty version, not numbered.
    QTest::newRow("read error at once") << Pieces{{"4\n", 1}} << qint64(0) << Version{} << false;
}

void TestVersions::longLines()
{
    QFETCH(QList<RepeatingDevice::Piece>, content);
    QFETCH(qint64, failAfter);
    RepeatingDevice device(content, failAfter);
    const VersionLines lines = readVersionLines(&device);
    QTEST(lines.version, "version");
    QTEST(lines.numbered, "numbered");
    // Every row's content up to its third line is far below 1 GiB, so reaching that bound means
    // reading went past the third line.
    QVERIFY2(device.handedOut < (qint64(1) << 30), "read past the third line");
}

// A line of 256 MiB leaves the peak memory where it was: compared with the
// peak of a fresh process of this program just before the read, in which no
// earlier row has raised it.
void TestVersions::longLineMemory_data()
{
    QTest::addColumn<bool>("fromFile"); // else from a device that is not a file
    QTest::newRow("file") << true;
    QTest::newRow("stream") << false;
}

// Each row runs in a child process with ASAN_OPTIONS extended. The peak it measures then starts
// from that process's own state, not from earlier rows.
void TestVersions::longLineMemory()
{
    // AddressSanitizer keeps freed memory aside, up to 256 MiB, before it
    // reuses it: the child's reuses it at once, as an ordinary allocator does,
    // so that its peak is that of the memory in use.
    if (!inChildRow())
        RUN_ROW_IN_CHILD(ChildUser::Same, {"ASAN_OPTIONS=" + qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=0"});
    QFETCH(bool, fromFile);
    // 256 MiB, that is 268435456 bytes.
    const qint64 length = qint64(256) << 20;
    WorkDir dir;
    const QString fileName = QStringLiteral("maj.txt");
    if (fromFile) {
        // The long line is a hole in the file: it takes no room on disk.
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // resize extends the file past "7" with a hole read as zero bytes, and seek moves to its
        // new end, so the file is "7", 256 MiB of zeros, then the remaining lines.
        QVERIFY(file.write("7") == 1 && file.resize(1 + length) && file.seek(1 + length));
        QVERIFY(file.write("\n2\n3\n") == 5);
    }
    // Built in both rows and before the baseline: one 4096-byte block repeated 65536 times, since
    // perBlock is 4096 / 4096 = 1, so its own memory is already counted in before.
    RepeatingDevice device({{"7", 1}, {QByteArray(4096, 'x'), length / 4096}, {"\n2\n3\n", 1}});
    VersionLines lines;
    QString problem;
    bool read = true;

    // Measured after all setup, so only what the read itself allocates can raise the peak.
    const qint64 before = peakMemoryKiB();
    if (fromFile)
        read = readVersionFile(fileName, &lines, &problem);
    else
        lines = readVersionLines(&device);
    const qint64 growth = peakMemoryKiB() - before;
    QVERIFY2(read, qPrintable(problem));
    // 8 * 1024 KiB is 8 MiB, against a 256 MiB line: the read must not hold the line in memory.
    QVERIFY2(growth < 8 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(growth)));
    QCOMPARE(lines.version, Version({7, 2, 3}));
}

// Expected parts of downloadTargetFor: port 0 when the address gives none; an address without a
// file name saves to index.html with an empty fileName. In the encoding row the path is sent
// percent-encoded, é as %C3%A9, while the local name decodes %20 to a space.
void TestVersions::target_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("localName");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("https");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "http://example.org/dl/maj.txt" << "maj.txt" << "maj.txt" << "example.org" << false << 0 << "" << "" << "/dl/maj.txt";
    QTest::newRow("HTTPS and port") << "HTTPS://example.org:8443/maj.txt" << "maj.txt" << "maj.txt" << "example.org" << true << 8443 << "" << "" << "/maj.txt";
    QTest::newRow("mixed-case https") << "hTtpS://h/x" << "x" << "x" << "h" << true << 0 << "" << "" << "/x";
    QTest::newRow("HTTP in capitals") << "HTTP://h/x" << "x" << "x" << "h" << false << 0 << "" << "" << "/x";
    QTest::newRow("no scheme is plain") << "//h/x" << "x" << "x" << "h" << false << 0 << "" << "" << "/x";
    QTest::newRow("no path") << "http://h" << "index.html" << "" << "h" << false << 0 << "" << "" << "/";
    QTest::newRow("path ends in slash") << "http://h/dir/" << "index.html" << "" << "h" << false << 0 << "" << "" << "/dir/";
    QTest::newRow("user, password, query, fragment") << "http://u:p@h/f?x=1#top" << "f" << "f" << "h" << false << 0 << "u" << "p" << "/f";
    QTest::newRow("user without password") << "http://u@h/f" << "f" << "f" << "h" << false << 0 << "u" << "" << "/f";
    QTest::newRow("encoding") << QString::fromLatin1("http://h/caf\xe9!$&'()*+,:@~%20.txt") << QString::fromLatin1("caf\xe9!$&'()*+,:@~ .txt")
                              << QString::fromLatin1("caf\xe9!$&'()*+,:@~ .txt") << "h" << false << 0 << "" << "" << "/caf%C3%A9!$&'()*+,:@~%20.txt";
    // Even an empty address yields no problem, only the defaults of the "no path" row.
    QTest::newRow("empty") << "" << "index.html" << "" << "" << false << 0 << "" << "" << "/";
}

void TestVersions::target()
{
    QFETCH(QString, url);
    const DownloadTarget target = downloadTargetFor(url);
    // Every row is a valid target, so no problem text may be set.
    QCOMPARE(target.problem, QString());
    QTEST(target.localName, "localName");
    QTEST(target.fileName, "fileName");
    QTEST(target.host, "host");
    // The scheme's case does not matter: only the mode is compared, against HTTPS.
    QTEST(target.mode == HttpClient::ConnectionModeHttps, "https");
    QTEST(int(target.port), "port");
    QTEST(target.user, "user");
    QTEST(target.password, "password");
    QTEST(target.path, "path");
}

QTEST_GUILESS_MAIN(TestVersions)
#include "tst_versions.moc"
