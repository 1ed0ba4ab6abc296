// The settings file, read and written as real files in a temporary directory.

#include "app/ini_file.h"
#include "program_waits.h"
#include "test_requirement.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Runs the settings-file tests against real files, each test in its own QTemporaryDir so nothing
// carries over between tests. Each slot with a _data companion runs once per row of that table,
// reading the row's values through QFETCH.
class TestIniFile : public QObject {
    Q_OBJECT

public:
    // What stands in the way of a write.
    enum class Obstacle {
        WriteProtectedFile,
        ImmutableFile,
        UnreadableFile,
        LinkToWriteProtectedFile,
        MissingDirectory,
        PathIsDirectory,
        ReadOnlyDirectory,
        PathIsFifo,
        PathIsLinkToFifo,
        PathIsSocket,
        // Here the settings file itself is a regular file; the FIFO sits at its path with ".lock"
        // appended, as failingWrite sets it up.
        LockFileIsFifo,
    };
    // Registers the enum with the meta-object system, so QTest::addColumn and QFETCH can carry it
    // and a failure report can print its name.
    Q_ENUM(Obstacle)

    // What stands at the settings file's path instead of a regular file.
    enum class Occupant {
        Nothing,
        Directory,
        Fifo,
        LinkToFifo,
        Socket,
        // A symbolic link to /dev/null. Only readsAsMissingFile uses it; failingWrite has no
        // device case.
        LinkToNullDevice,
    };
    Q_ENUM(Occupant)

private Q_SLOTS:
    void readString_data();
    void readString();
    void readIntegerSeesTheValueUntrimmed_data();
    void readIntegerSeesTheValueUntrimmed();
    void readsAsMissingFile_data();
    void readsAsMissingFile();
    void readsTheFileAnewEachTime();

    void writeKeepsForeignContent_data();
    void writeKeepsForeignContent();
    void everyLineSurvivesEveryWrite();
    void largeFile();
    void firstWritesCreateTheFile();
    void writeReplacesTheFileWhole();
    void writeKeepsPermissions();
    void readAndWriteFollowSymbolicLink();
    void writeRemovesStaleTemporaryFiles_data();
    void writeRemovesStaleTemporaryFiles();
    void failingWrite_data();
    void failingWrite();
    void errorMessageNamesTheFullPath();
};

namespace {

// A default that none of the files written here holds as a value. A read that returns it shows the
// key was not found, which is how every "missing" row checks for a miss.
const QString readDefault = u"(default)"_s;

// True only when the open succeeded and every byte was written. WriteOnly truncates an existing
// file, so the result holds exactly the given contents. Marking it nodiscard makes each setup step
// go through QVERIFY.
[[nodiscard]] bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// On failure it returns a marker text instead of an empty array. An unreadable or missing file
// therefore never compares equal to an expected empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(unreadable)";
    return file.readAll();
}

// Everything below dir: names, kinds, link targets, permissions and file contents. Two equal
// snapshots mean a write left no trace, not even a temporary file.
QByteArrayList snapshot(const QString &dir)
{
    // Each entry is one line: the relative name, the permission bits in hex, then what the entry
    // is. The entries are sorted at the end because QDirIterator gives no fixed order, and two
    // snapshots must compare equal whenever the contents match.
    QByteArrayList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QByteArray description = QDir(dir).relativeFilePath(info.filePath()).toUtf8() + ' '
                + QByteArray::number(int(info.permissions()), 16) + ' ';
        // Links are checked first because isDir and isFile follow a link. Without this order, a
        // link to a regular file would be described by its target's contents, and the link itself
        // would go unnoticed.
        if (info.isSymLink())
            description += "link to " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            description += "directory";
        else if (!info.isFile())
            description += "FIFO, socket or device";  // never opened: a FIFO would wait for a writer
        else
            description += readFile(info.filePath());
        entries.append(description);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// No write bit for owner, group or others, so only a user whom permissions do not bind could write
// the file.
constexpr QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;

[[nodiscard]] bool makeFifo(const QString &path)
{
    // The FIFO is made with mode 0644, which the process umask may reduce. It returns false when
    // mkfifo fails, for example because the path already exists.
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

// A Unix socket's file, as a program listening on it leaves it.
[[nodiscard]] bool makeSocketFile(const QString &path)
{
    // Binding a Unix socket creates its file at the path. Closing the socket afterwards leaves
    // that file in place, with no listener behind it.
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // sun_path must hold the name and a terminating zero. The address was zero-initialised, so the
    // byte after the copied name is already that zero. A name too long is reported as failure
    // rather than cut short.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
            socket >= 0 && ::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (socket >= 0)
        ::close(socket);
    return bound;
}

// Puts something that is no regular file at path (or nothing); a FIFO that a link points to goes
// beside it.
[[nodiscard]] bool placeOccupant(TestIniFile::Occupant occupant, const QString &path)
{
    using Occupant = TestIniFile::Occupant;
    // This name is used only for LinkToFifo: the FIFO is made beside the path, and the path
    // becomes a link to it.
    const QString fifo = path + u".fifo"_s;
    switch (occupant) {
    case Occupant::Nothing:
        return true;
    case Occupant::Directory:
        return QDir().mkpath(path);
    case Occupant::Fifo:
        return makeFifo(path);
    case Occupant::LinkToFifo:
        return makeFifo(fifo) && QFile::link(fifo, path);
    case Occupant::Socket:
        return makeSocketFile(path);
    case Occupant::LinkToNullDevice:
        return QFile::link(u"/dev/null"_s, path);
    }
    // Reached only for a value outside the enum, which the test then reports as a failed setup.
    return false;
}

// Permissions do not bind root: running as root, a write they must stop is made by "nobody", to
// whom everything in the test's folder then belongs, as a user's own settings belong to them.
class OtherUserWriter {
public:
    // Empty when the test does not run as root, or there is no user nobody.
    static std::optional<OtherUserWriter> forRoot()
    {
        // Both conditions are needed. When the effective uid is not 0, no lookup is made. When
        // getpwnam finds no such user, it yields null and this returns empty.
        const passwd *nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
        if (!nobody)
            return std::nullopt;
        return OtherUserWriter(nobody->pw_uid, nobody->pw_gid);
    }

    // A writer returned by forRoot can still be invalid, for example when setpriv is missing or
    // the copy failed. This is why failingWrite checks both presence and isValid.
    bool isValid() const { return m_valid; }

    // Gives the folder and everything in it to the user.
    bool give(const QString &folder) const
    {
        // lchown changes the owner of a link itself, not its target, so a link pointing out of the
        // folder hands over nothing outside it. Each later call is the left operand of &&, so
        // every entry is still changed after a failure, while a single failure makes the result
        // false.
        bool given = ::lchown(QFile::encodeName(folder).constData(), m_uid, m_gid) == 0;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            given = ::lchown(QFile::encodeName(it.next()).constData(), m_uid, m_gid) == 0 && given;
        return given;
    }

    // The failure's text of writing the value as the user; empty when the write worked.
    QString write(const QString &path, int value) const
    {
        // Runs the helper under setpriv with the user's real and effective ids and no
        // supplementary groups. The helper gets "try", the path, section Port, key COM and the
        // value. Only stdout is captured, as the failure text; stderr goes to the test's own.
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(u"setpriv"_s, {u"--reuid=%1"_s.arg(m_uid), u"--regid=%1"_s.arg(m_gid), u"--clear-groups"_s,
                                     u"--"_s, m_writer, u"try"_s, path, u"Port"_s, u"COM"_s,
                                     QString::number(value)});
        // A timeout or a non-zero exit gives a marker text. It can never equal the expected error
        // message, so the test fails instead of passing by accident.
        if (!process.waitForFinished(ProgramWaits::Client) || process.exitCode() != 0)
            return u"(ini_file_writer did not run as nobody)"_s;
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

private:
    // By the time this body runs, m_folder already exists as a fresh temporary directory. Setting
    // it to owner rwx plus others rx lets the other user enter the folder and run the copy.
    OtherUserWriter(uid_t uid, gid_t gid)
        : m_uid(uid)
        , m_gid(gid)
    {
        // A copy the user can reach: the build's folder may be its owner's alone.
        m_writer = m_folder.filePath(u"ini_file_writer"_s);
        // The steps short-circuit: the tool is looked up only if the folder exists, and the copy
        // of the INI_FILE_WRITER helper is made only once the permissions are set. Any failure
        // leaves m_valid false.
        m_valid = m_folder.isValid() && missingTool(u"setpriv"_s, u"util-linux"_s).isEmpty()
                && QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                  | QFile::ReadOther | QFile::ExeOther)
                && QFile::copy(QStringLiteral(INI_FILE_WRITER), m_writer);
    }

    uid_t m_uid;
    gid_t m_gid;
    // Lives as long as the writer and removes the helper's copy when it is destroyed.
    QTemporaryDir m_folder;
    QString m_writer;
    bool m_valid = false;
};

// The file's lines as a reader sees them, each its text and its ending.
QList<std::pair<QByteArray, QByteArray>> linesOf(const QByteArray &contents)
{
    // Splits the contents at LF, CR or CRLF. A CR directly followed by LF is one ending. Example:
    // "a\r\nb\rc" gives ("a","\r\n"), ("b","\r") and ("c",""), and "\n\r" gives two empty lines,
    // since LF then CR is not one ending. Empty contents give no lines.
    QList<std::pair<QByteArray, QByteArray>> lines;
    qsizetype start = 0;
    while (start < contents.size()) {
        qsizetype end = start;
        while (end < contents.size() && contents[end] != '\n' && contents[end] != '\r')
            ++end;
        qsizetype next = end;
        if (next < contents.size())
            next += contents.mid(next, 2) == "\r\n" ? 2 : 1;
        lines.append({contents.sliced(start, end - start), contents.sliced(end, next - end)});
        start = next;
    }
    return lines;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading

void TestIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("names as written") << QByteArray("[Port]\nCOM=3\n") << u"Port"_s << u"COM"_s << u"3"_s;
    QTest::newRow("names in the file in other case")
            << QByteArray("[PORT]\ncom=3\n") << u"Port"_s << u"COM"_s << u"3"_s;
    QTest::newRow("names asked in other case")
            << QByteArray("[Form]\nLeft=5\n") << u"fORM"_s << u"LEFT"_s << u"5"_s;
    QTest::newRow("spaces around names")
            << QByteArray("  [ Port ]  \n  COM  =3\n") << u"Port"_s << u"COM"_s << u"3"_s;
    // The file holds UTF-8 names that differ only in case from the asked ones, in letters beyond
    // ASCII, so the name comparison must fold case past ASCII.
    QTest::newRow("names beyond ASCII in other case")
            << QByteArray("[\xC3\x84rger]\n\xC3\xBC=3\n") << u"\u00E4RGER"_s << u"\u00DC"_s << u"3"_s;
    // A no-break space around a name is trimmed like a space, while the rows that follow show that
    // a value keeps its own spaces and tabs.
    QTest::newRow("no-break spaces around names")
            << QByteArray("[\xC2\xA0Port]\nCOM\xC2\xA0=3\n") << u"Port"_s << u"COM"_s << u"3"_s;
    QTest::newRow("value keeps its spaces")
            << QByteArray("[Port]\nCOM= 3 \n") << u"Port"_s << u"COM"_s << u" 3 "_s;
    QTest::newRow("value keeps a tab")
            << QByteArray("[Port]\nCOM=\t3\n") << u"Port"_s << u"COM"_s << u"\t3"_s;
    QTest::newRow("value holding =")
            << QByteArray("[Port]\nCOM=a=b\n") << u"Port"_s << u"COM"_s << u"a=b"_s;
    QTest::newRow("empty value") << QByteArray("[Port]\nCOM=\n") << u"Port"_s << u"COM"_s << QString();
    QTest::newRow("CRLF lines") << QByteArray("[Port]\r\nCOM=3\r\n") << u"Port"_s << u"COM"_s << u"3"_s;
    // A lone CR ends a line too, so the comment line never swallows the section header that
    // follows it.
    QTest::newRow("CR lines") << QByteArray("; old editor\r[Port]\rCOM=3\r") << u"Port"_s << u"COM"_s << u"3"_s;
    QTest::newRow("CR lines, last without ending")
            << QByteArray("[Port]\rCOM=3") << u"Port"_s << u"COM"_s << u"3"_s;
    QTest::newRow("CR, LF and CRLF lines mixed")
            << QByteArray("[Other]\rCOM=1\n[Port]\r\nBaud=9\rCOM=3\n") << u"Port"_s << u"COM"_s << u"3"_s;
    QTest::newRow("last line without ending")
            << QByteArray("[Port]\nCOM=3") << u"Port"_s << u"COM"_s << u"3"_s;
    QTest::newRow("comments and blank lines around")
            << QByteArray("; settings\n\n[Port]\n\n# port\nCOM=3\n\n") << u"Port"_s << u"COM"_s << u"3"_s;
    QTest::newRow("comment after section name")
            << QByteArray("[Port] ; serial\nCOM=3\n") << u"Port"_s << u"COM"_s << u"3"_s;
    QTest::newRow("UTF-8 value")
            << QByteArray("[Port]\nName=Gr\xC3\xBC\xC3\x9F" "e\n") << u"Port"_s << u"Name"_s << u"Grüße"_s;
    QTest::newRow("UTF-8 byte order mark")
            << QByteArray("\xEF\xBB\xBF[Port]\nCOM=3\n") << u"Port"_s << u"COM"_s << u"3"_s;
    // The first of two keys with one name wins. The write rows below likewise replace only the
    // first.
    QTest::newRow("first of repeated keys")
            << QByteArray("[Port]\nCOM=3\nCOM=4\n") << u"Port"_s << u"COM"_s << u"3"_s;
    QTest::newRow("key of the same name in another section")
            << QByteArray("[Form]\nCOM=4\n[Port]\nCOM=3\n") << u"Port"_s << u"COM"_s << u"3"_s;
    QTest::newRow("commented-out keys")
            << QByteArray("[Port]\n;COM=4\n# COM=5\nCOM=3\n") << u"Port"_s << u"COM"_s << u"3"_s;

    QTest::newRow("missing key")
            << QByteArray("[Port]\nBaud=9600\n") << u"Port"_s << u"COM"_s << readDefault;
    QTest::newRow("missing section")
            << QByteArray("[Form]\nLeft=5\n") << u"Port"_s << u"COM"_s << readDefault;
    QTest::newRow("empty file") << QByteArray() << u"Port"_s << u"COM"_s << readDefault;
    // Each row from here on must yield readDefault, each for a different reason the key is not
    // found.
    QTest::newRow("key only in the next section")
            << QByteArray("[Port]\n[Form]\nCOM=4\n") << u"Port"_s << u"COM"_s << readDefault;
    QTest::newRow("key before any section")
            << QByteArray("COM=4\n[Port]\n") << u"Port"_s << u"COM"_s << readDefault;
    QTest::newRow("key only commented out")
            << QByteArray("[Port]\n; COM=4\n") << u"Port"_s << u"COM"_s << readDefault;
    QTest::newRow("semicolon comment holds no key")
            << QByteArray("[Port]\n;COM=4\n") << u"Port"_s << u";COM"_s << readDefault;
    QTest::newRow("hash comment holds no key")
            << QByteArray("[Port]\n#COM=4\n") << u"Port"_s << u"#COM"_s << readDefault;
    // Only the first section with a matching name, compared case-insensitively, is searched. A key
    // in a later section of the same name is not found.
    QTest::newRow("key only in a repeated section")
            << QByteArray("[Port]\nBaud=1\n[port]\nCOM=3\n") << u"Port"_s << u"COM"_s << readDefault;
    QTest::newRow("names that only begin like the key")
            << QByteArray("[Port]\nCOMX=3\nCO=4\n") << u"Port"_s << u"COM"_s << readDefault;
    QTest::newRow("section that only begins like the section")
            << QByteArray("[Ports]\nCOM=3\n") << u"Port"_s << u"COM"_s << readDefault;
    QTest::newRow("section line without closing bracket")
            << QByteArray("[Port\nCOM=3\n") << u"Port"_s << u"COM"_s << readDefault;
}

void TestIniFile::readString()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"kalvento.ini"_s);
    QVERIFY(writeFile(path, contents));

    // The file is read through a fresh TIniFile. The next check confirms that reading left the
    // file's bytes unchanged.
    QCOMPARE(TIniFile(path).ReadString(section, key, readDefault), expected);
    QCOMPARE(readFile(path), contents);
}

void TestIniFile::readIntegerSeesTheValueUntrimmed_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("expected");

    // Values are parsed as they stand: "$10" counts as hex (16), and a leading space still parses.
    // A trailing space, an exponent or an empty value falls back to the default 60. Line endings
    // are never part of the value.
    QTest::newRow("negative") << QByteArray("[Form]\nLeft=-200\n") << -200;
    QTest::newRow("hexadecimal") << QByteArray("[Form]\nLeft=$10\n") << 16;
    QTest::newRow("leading space") << QByteArray("[Form]\nLeft= 7\n") << 7;
    QTest::newRow("trailing space") << QByteArray("[Form]\nLeft=7 \n") << 60;
    QTest::newRow("CRLF line") << QByteArray("[Form]\r\nLeft=7\r\n") << 7;
    QTest::newRow("CR line") << QByteArray("[Form]\rLeft=7\rTop=8\r") << 7;
    QTest::newRow("exponent") << QByteArray("[Form]\nLeft=1e3\n") << 60;
    QTest::newRow("empty value") << QByteArray("[Form]\nLeft=\n") << 60;
    QTest::newRow("missing key") << QByteArray("[Form]\nTop=7\n") << 60;
}

void TestIniFile::readIntegerSeesTheValueUntrimmed()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"kalvento.ini"_s);
    QVERIFY(writeFile(path, contents));

    // The default 60 differs from every number these rows parse, so getting 60 back can only mean
    // the parse failed or the key was missing.
    QCOMPARE(TIniFile(path).ReadInteger(u"Form", u"Left", 60), expected);
}

void TestIniFile::readsAsMissingFile_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<Occupant>("occupant");

    QTest::newRow("missing file") << u"kalvento.ini"_s << Occupant::Nothing;
    QTest::newRow("missing directory") << u"gone/kalvento.ini"_s << Occupant::Nothing;
    QTest::newRow("path is a directory") << u"kalvento.ini"_s << Occupant::Directory;
    // Opening one for reading would wait for a writer that never comes.
    QTest::newRow("FIFO") << u"kalvento.ini"_s << Occupant::Fifo;
    QTest::newRow("link to a FIFO") << u"kalvento.ini"_s << Occupant::LinkToFifo;
    QTest::newRow("socket") << u"kalvento.ini"_s << Occupant::Socket;
    // A device is never opened: opening some (a serial line's) changes something of their own.
    QTest::newRow("link to the null device") << u"kalvento.ini"_s << Occupant::LinkToNullDevice;
}

void TestIniFile::readsAsMissingFile()
{
    QFETCH(QString, relativePath);
    QFETCH(Occupant, occupant);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(relativePath);
    QVERIFY(placeOccupant(occupant, path));
    // snapshot never opens a FIFO, socket or device, so taking it cannot itself hang on the
    // occupant this row placed.
    const auto before = snapshot(dir.path());

    const TIniFile ini(path);
    QCOMPARE(ini.ReadString(u"Port", u"COM", readDefault), readDefault);
    QCOMPARE(ini.ReadInteger(u"Port", u"COM", 1), 1);
    QCOMPARE(ini.ReadInteger(u"Form", u"Left", 60), 60);

    // Neither opening nor reading may create anything.
    QCOMPARE(snapshot(dir.path()), before);
}

void TestIniFile::readsTheFileAnewEachTime()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"kalvento.ini"_s);
    // The TIniFile is made before the file exists. Each read below reflects the file as it is at
    // that moment, ending with the default once the file is removed.
    const TIniFile ini(path);

    QVERIFY(writeFile(path, "[Port]\nCOM=3\n"));
    QCOMPARE(ini.ReadInteger(u"Port", u"COM", 1), 3);
    QVERIFY(writeFile(path, "[Port]\nCOM=4\n"));
    QCOMPARE(ini.ReadInteger(u"Port", u"COM", 1), 4);
    QVERIFY(QFile::remove(path));
    QCOMPARE(ini.ReadInteger(u"Port", u"COM", 1), 1);
}

// ---------------------------------------------------------------------------------------------
// Writing

void TestIniFile::writeKeepsForeignContent_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("after");

    // Replacing a value
    QTest::newRow("replace: only the value changes, CRLF and mixed case kept")
            << QByteArray("; Kalvento\r\n\r\n[port]\r\n  com = 3 \r\nBaud=9600\r\n\r\n# other\r\n"
                          "[Other]\r\nCOM=9\r\n")
            << u"Port"_s << u"COM"_s << 1
            << QByteArray("; Kalvento\r\n\r\n[port]\r\n  com =1\r\nBaud=9600\r\n\r\n# other\r\n"
                          "[Other]\r\nCOM=9\r\n");
    QTest::newRow("replace: CR lines stay CR lines")
            << QByteArray("; Kalvento\r[Port]\rCOM=3\r\r[Form]\rLeft=60\rTop=60\r")
            << u"Form"_s << u"Left"_s << 123
            << QByteArray("; Kalvento\r[Port]\rCOM=3\r\r[Form]\rLeft=123\rTop=60\r");
    QTest::newRow("replace: negative value")
            << QByteArray("[Form]\nLeft=60\nTop=60\n") << u"Form"_s << u"Left"_s << -200
            << QByteArray("[Form]\nLeft=-200\nTop=60\n");
    // The old value "abc" is no number and is still replaced. The smallest int is written out in
    // full as "-2147483648".
    QTest::newRow("replace: smallest value")
            << QByteArray("[Form]\nLeft=abc\n") << u"Form"_s << u"Left"_s
            << std::numeric_limits<int>::min() << QByteArray("[Form]\nLeft=-2147483648\n");
    QTest::newRow("replace: empty value")
            << QByteArray("[Port]\nCOM=\n") << u"Port"_s << u"COM"_s << 0 << QByteArray("[Port]\nCOM=0\n");
    QTest::newRow("replace: last line without ending stays without")
            << QByteArray("[Port]\nCOM=3") << u"Port"_s << u"COM"_s << 4 << QByteArray("[Port]\nCOM=4");
    QTest::newRow("replace: only the first of repeated keys")
            << QByteArray("[Port]\nCOM=3\nCOM=4\n") << u"Port"_s << u"COM"_s << 2
            << QByteArray("[Port]\nCOM=2\nCOM=4\n");
    QTest::newRow("replace: keeps the byte order mark")
            << QByteArray("\xEF\xBB\xBF[Port]\nCOM=3\n") << u"Port"_s << u"COM"_s << 1
            << QByteArray("\xEF\xBB\xBF[Port]\nCOM=1\n");
    // Bytes that are not valid UTF-8 in other lines must pass through byte for byte, so the file
    // cannot be decoded to text and re-encoded.
    QTest::newRow("replace: keeps bytes that are not UTF-8")
            << QByteArray("[Other]\nName=M\xFCller\n[Port]\nCOM=3\n") << u"Port"_s << u"COM"_s << 1
            << QByteArray("[Other]\nName=M\xFCller\n[Port]\nCOM=1\n");

    // Adding a key to its section
    QTest::newRow("add key: before the blank line that separates sections")
            << QByteArray("[Form]\r\nLeft=5\r\n\r\n[Port]\r\nCOM=2\r\n") << u"Form"_s << u"Top"_s << -7
            << QByteArray("[Form]\r\nLeft=5\r\nTop=-7\r\n\r\n[Port]\r\nCOM=2\r\n");
    QTest::newRow("add key: before blank lines at the end of the file")
            << QByteArray("[Form]\nLeft=5\n\n\n") << u"Form"_s << u"Top"_s << 1
            << QByteArray("[Form]\nLeft=5\nTop=1\n\n\n");
    QTest::newRow("add key: before a separating line of spaces")
            << QByteArray("[Form]\nLeft=5\n  \n[Port]\nCOM=2\n") << u"Form"_s << u"Top"_s << 1
            << QByteArray("[Form]\nLeft=5\nTop=1\n  \n[Port]\nCOM=2\n");
    QTest::newRow("add key: in the file's CR style")
            << QByteArray("[Form]\rLeft=5\r\r[Port]\rCOM=2\r") << u"Form"_s << u"Top"_s << -7
            << QByteArray("[Form]\rLeft=5\rTop=-7\r\r[Port]\rCOM=2\r");
    // A last line without an ending first gets one in the file's style, CR here, and the new line
    // then ends in that style as well.
    QTest::newRow("add key: after a last line without ending, CR style")
            << QByteArray("[Form]\rLeft=5") << u"Form"_s << u"Top"_s << 1
            << QByteArray("[Form]\rLeft=5\rTop=1\r");
    QTest::newRow("add key: to an empty section")
            << QByteArray("[Form]\n[Port]\nCOM=1\n") << u"Form"_s << u"Top"_s << 1
            << QByteArray("[Form]\nTop=1\n[Port]\nCOM=1\n");
    QTest::newRow("add key: after a last line without ending")
            << QByteArray("[Form]\r\nLeft=5") << u"Form"_s << u"Top"_s << 1
            << QByteArray("[Form]\r\nLeft=5\r\nTop=1\r\n");
    QTest::newRow("add key: after a commented-out one")
            << QByteArray("[Port]\n;COM=3\n") << u"Port"_s << u"COM"_s << 1
            << QByteArray("[Port]\n;COM=3\nCOM=1\n");
    QTest::newRow("add key: to the first of repeated sections")
            << QByteArray("[Form]\nLeft=1\n\n[form]\nTop=2\n") << u"Form"_s << u"Top"_s << 3
            << QByteArray("[Form]\nLeft=1\nTop=3\n\n[form]\nTop=2\n");
    QTest::newRow("add key: section named in other case and with spaces")
            << QByteArray("[ FORM ]\nLeft=1\n") << u"Form"_s << u"Top"_s << 3
            << QByteArray("[ FORM ]\nLeft=1\nTop=3\n");

    // Adding the section
    QTest::newRow("add section: after a blank line, in the file's CRLF style")
            << QByteArray("[Port]\r\nCOM=1\r\n") << u"Form"_s << u"Left"_s << 60
            << QByteArray("[Port]\r\nCOM=1\r\n\r\n[Form]\r\nLeft=60\r\n");
    QTest::newRow("add section: after a blank line, in the file's CR style")
            << QByteArray("[Port]\rCOM=1\r") << u"Form"_s << u"Left"_s << 60
            << QByteArray("[Port]\rCOM=1\r\r[Form]\rLeft=60\r");
    // In "[Port]\r\nCOM=1\n" the first ending is CRLF, so the blank line and both new lines use
    // CRLF, even though the line before them ends in LF.
    QTest::newRow("add section: the first ending sets the style")
            << QByteArray("[Port]\r\nCOM=1\n") << u"Form"_s << u"Left"_s << 60
            << QByteArray("[Port]\r\nCOM=1\n\r\n[Form]\r\nLeft=60\r\n");
    QTest::newRow("add section: the first ending sets the style, CR")
            << QByteArray("[Port]\rCOM=1\n") << u"Form"_s << u"Left"_s << 60
            << QByteArray("[Port]\rCOM=1\n\r[Form]\rLeft=60\r");
    QTest::newRow("add section: no second blank line")
            << QByteArray("[Port]\nCOM=1\n\n") << u"Form"_s << u"Left"_s << 60
            << QByteArray("[Port]\nCOM=1\n\n[Form]\nLeft=60\n");
    QTest::newRow("add section: a line of spaces separates already")
            << QByteArray("[Port]\nCOM=1\n \n") << u"Form"_s << u"Left"_s << 60
            << QByteArray("[Port]\nCOM=1\n \n[Form]\nLeft=60\n");
    // A file with no line ending at all gets LF lines.
    QTest::newRow("add section: after a last line without ending")
            << QByteArray("; only a comment") << u"Form"_s << u"Left"_s << 60
            << QByteArray("; only a comment\n\n[Form]\nLeft=60\n");
    QTest::newRow("add section: key of the same name elsewhere stays")
            << QByteArray("[Other]\nCOM=5\n") << u"Port"_s << u"COM"_s << 1
            << QByteArray("[Other]\nCOM=5\n\n[Port]\nCOM=1\n");
    // In an empty file the section starts at the first byte, with no blank line before it.
    QTest::newRow("add section: to an empty file")
            << QByteArray() << u"Form"_s << u"Left"_s << 60 << QByteArray("[Form]\nLeft=60\n");

    // Mixed line endings: a new line's ending never merges with a neighbouring lone CR or LF.
    QTest::newRow("mixed: new key before a blank LF line, CR style")
            << QByteArray("[X]\r[Form]\nx=1\n\n[End]\n") << u"Form"_s << u"Left"_s << 4242
            << QByteArray("[X]\r[Form]\nx=1\nLeft=4242\r\n\n[End]\n");
    // The style is LF, but a blank "\n" line after "b=2\r" would merge into CRLF. So the
    // separating blank line is written as "\r\n" instead.
    QTest::newRow("mixed: separator after a last line ending in a lone CR")
            << QByteArray("a=1\nb=2\r") << u"Form"_s << u"Left"_s << 4242
            << QByteArray("a=1\nb=2\r\r\n[Form]\nLeft=4242\n");
    QTest::newRow("mixed: new key after a lone CR keeps the LF style")
            << QByteArray("[Form]\nx=1\r[Port]\n") << u"Form"_s << u"Left"_s << 1
            << QByteArray("[Form]\nx=1\rLeft=1\n[Port]\n");
    QTest::newRow("mixed: new key before blank lines at the end, CR style")
            << QByteArray("[Form]\rx=1\n\n") << u"Form"_s << u"Left"_s << 1
            << QByteArray("[Form]\rx=1\nLeft=1\r\n\n");
    QTest::newRow("mixed: CR style after a last line without ending")
            << QByteArray("[Port]\rCOM=1\n[Form]") << u"Form"_s << u"Left"_s << 1
            << QByteArray("[Port]\rCOM=1\n[Form]\rLeft=1\r");
    QTest::newRow("mixed: replacing a value keeps every ending")
            << QByteArray("[X]\r[Form]\nLeft=1\r\n\rTop=2\n\n") << u"Form"_s << u"Left"_s << 3
            << QByteArray("[X]\r[Form]\nLeft=3\r\n\rTop=2\n\n");
}

void TestIniFile::writeKeepsForeignContent()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(int, value);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"kalvento.ini"_s);
    QVERIFY(writeFile(path, before));

    TIniFile ini(path);
    ini.WriteInteger(section, key, value);

    QCOMPARE(readFile(path), after);
    // The default is chosen to differ from the written value (1 when writing 0, otherwise 0), so
    // the comparison only passes if the key really reads back.
    QCOMPARE(ini.ReadInteger(section, key, value == 0 ? 1 : 0), value);
}

void TestIniFile::everyLineSurvivesEveryWrite()
{
    // Every file of up to two lines made of these texts and endings (the last line also without
    // one), written a key into its section and a new section: each of its lines must come back
    // as a line of its own, text and ending unchanged, with only the new ones between. Endings
    // merge only with their neighbours, so two lines meet every pair of them.
    const QByteArrayList texts = {"[Form]", "x=1", "", "; c"};
    // With 4 texts and 3 endings: the empty file, 4 one-line files without an ending, 12 with one,
    // 48 two-line files whose last line has no ending and 144 whose lines both have one. That
    // makes 209 files, each written twice, once per entry in writes.
    const QByteArrayList endings = {"\n", "\r", "\r\n"};
    QList<QByteArray> files = {QByteArray()};
    QList<QByteArray> shorter = {QByteArray()};
    for (int lines = 1; lines <= 2; ++lines) {
        QList<QByteArray> longer;
        for (const QByteArray &start : std::as_const(shorter)) {
            for (const QByteArray &text : texts) {
                files.append(start + text);  // the last line without an ending
                for (const QByteArray &ending : endings)
                    longer.append(start + text + ending);
            }
        }
        files += longer;
        shorter = longer;
    }

    struct Write {
        QString section;
        QString key;
        // A new line may be the key line, the section header, or a blank separator. Which of them
        // appear depends on whether the section already existed.
        QByteArrayList newTexts;  // what the new lines may hold
    };
    const Write writes[] = {{u"Form"_s, u"New"_s, {"New=7", "[Form]", ""}},
                            {u"Added"_s, u"Key"_s, {"Key=7", "[Added]", ""}}};

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"kalvento.ini"_s);
    for (const QByteArray &before : std::as_const(files)) {
        for (const Write &write : writes) {
            QVERIFY(writeFile(path, before));
            TIniFile ini(path);
            // The value of x is read before the write, so the check after it shows that the write
            // did not change another key's value.
            const QString x = ini.ReadString(u"Form", u"x", readDefault);
            ini.WriteInteger(write.section, write.key, 7);
            const QByteArray after = readFile(path);
            const QByteArray context = "before: " + before.toPercentEncoding() + ", after: "
                    + after.toPercentEncoding() + ", section " + write.section.toUtf8();

            // The lines after the write are walked in order. Each one either matches the next old
            // line (same text and ending) or is new; a new line must hold one of newTexts and have
            // an ending. The old last line without an ending may gain one.
            const auto oldLines = linesOf(before);
            qsizetype kept = 0;
            for (const auto &[text, ending] : linesOf(after)) {
                const bool lastWithoutEnding =
                        kept == oldLines.size() - 1 && oldLines[kept].second.isEmpty();
                if (kept < oldLines.size() && text == oldLines[kept].first
                    && (ending == oldLines[kept].second || lastWithoutEnding)) {
                    ++kept;
                    continue;
                }
                QVERIFY2(write.newTexts.contains(text) && !ending.isEmpty(), context.constData());
            }
            // Every old line must have been found in its original order, so none was lost, split
            // or merged with a neighbour.
            QVERIFY2(kept == oldLines.size(), context.constData());
            QVERIFY2(ini.ReadInteger(write.section, write.key, 0) == 7, context.constData());
            QVERIFY2(ini.ReadString(u"Form", u"x", readDefault) == x, context.constData());
        }
    }
}

void TestIniFile::largeFile()
{
    // Some megabytes of short lines, read and written whole; every key is found where it stands.
    constexpr int keys = 400000;
    QByteArray contents;
    for (int i = 0; i < keys; ++i) {
        // A section header comes before every 100 keys, so key k is in section S(k/100). That puts
        // k271828 in S2718 and k271928 in S2719.
        if (i % 100 == 0)
            contents += "[S" + QByteArray::number(i / 100) + "]\n";
        contents += 'k' + QByteArray::number(i) + '=' + QByteArray::number(i) + '\n';
    }
    contents += "[Form]\nLeft=5\n";
    // This guards the point of the test: the file really is several megabytes.
    QVERIFY(contents.size() > 4'000'000);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"kalvento.ini"_s);
    QVERIFY(writeFile(path, contents));
    TIniFile ini(path);

    QCOMPARE(ini.ReadInteger(u"Form", u"Left", 0), 5);
    QCOMPARE(ini.ReadInteger(u"S2718", u"k271828", 0), 271828);
    QCOMPARE(ini.ReadInteger(u"S2718", u"k271928", 0), 0);  // in the next section

    // Form is the last section, so the new key goes at the very end of the file.
    ini.WriteInteger(u"Form", u"Top", 9);
    contents += "Top=9\n";
    QCOMPARE(readFile(path), contents);

    ini.WriteInteger(u"S2718", u"k271828", -1);
    contents.replace("\nk271828=271828\n", "\nk271828=-1\n");
    QCOMPARE(readFile(path), contents);

    // S3999 holds k399900 to k399999 and is followed by [Form], so the new key goes straight after
    // k399999, inside the file rather than at its end.
    ini.WriteInteger(u"S3999", u"new", 1);
    contents.replace("\nk399999=399999\n", "\nk399999=399999\nnew=1\n");
    QCOMPARE(readFile(path), contents);
}

void TestIniFile::firstWritesCreateTheFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"kalvento.ini"_s);

    TIniFile ini(path);
    ini.WriteInteger(u"Port", u"COM", 1);
    ini.WriteInteger(u"Form", u"Left", 60);
    ini.WriteInteger(u"Form", u"Top", 60);

    // A missing file is created on the first write. With no ending in the file to copy, the lines
    // are LF, and the second section is set off by one blank line.
    QCOMPARE(readFile(path), QByteArray("[Port]\nCOM=1\n\n[Form]\nLeft=60\nTop=60\n"));
    // No temporary file stays behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"kalvento.ini"_s});

    // Writing the same values again changes nothing.
    ini.WriteInteger(u"Port", u"COM", 1);
    ini.WriteInteger(u"Form", u"Left", 60);
    ini.WriteInteger(u"Form", u"Top", 60);
    QCOMPARE(readFile(path), QByteArray("[Port]\nCOM=1\n\n[Form]\nLeft=60\nTop=60\n"));
}

void TestIniFile::writeReplacesTheFileWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"kalvento.ini"_s);
    QVERIFY(writeFile(path, "[Port]\nCOM=3\n"));
    // The reader is opened before the write but read after it. It still sees the old bytes only if
    // the write puts a new file in place instead of changing the open one.
    QFile earlierReader(path);
    QVERIFY(earlierReader.open(QIODevice::ReadOnly));

    TIniFile(path).WriteInteger(u"Port", u"COM", 1);

    // Rewritten in place, the old file would change under the reader, and a write cut short would
    // leave it torn; put in place whole, the new file leaves the old one as it was.
    QCOMPARE(earlierReader.readAll(), QByteArray("[Port]\nCOM=3\n"));
    QCOMPARE(readFile(path), QByteArray("[Port]\nCOM=1\n"));
}

void TestIniFile::writeKeepsPermissions()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"kalvento.ini"_s);
    QVERIFY(writeFile(path, "[Port]\nCOM=3\n"));
    // The mode is owner read/write plus group read, so the check shows the written file takes over
    // the old file's mode.
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, permissions));

    TIniFile(path).WriteInteger(u"Port", u"COM", 1);

    QCOMPARE(readFile(path), QByteArray("[Port]\nCOM=1\n"));
    // QFileInfo's User bits describe what the running user may do, not the file's mode bits, so
    // they are masked out before the comparison.
    QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             permissions);
}

void TestIniFile::readAndWriteFollowSymbolicLink()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(u"shared.ini"_s);
    const QString link = dir.filePath(u"kalvento.ini"_s);
    QVERIFY(writeFile(target, "[Port]\nCOM=3\n"));
    KALVENTO_REQUIRE(QFile::link(target, link), u"this file system has no symbolic links"_s);

    TIniFile ini(link);
    QCOMPARE(ini.ReadInteger(u"Port", u"COM", 1), 3);
    ini.WriteInteger(u"Port", u"COM", 1);

    // The link stays a link, and the new contents land in its target.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(target), QByteArray("[Port]\nCOM=1\n"));
}

void TestIniFile::writeRemovesStaleTemporaryFiles_data()
{
    // A temporary file of QSaveFile is the file's name, a dot and six random letters; a write
    // killed between making it and renaming it over the file leaves it behind.
    QTest::addColumn<QString>("name");  // empty: named by Qt itself, as QSaveFile names it
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("symbolicLink");
    // Rows are removed only when the name is exactly the settings file's name, a dot and six ASCII
    // letters, the entry is no link, and it is over a minute old. So 70 seconds counts as stale
    // and 50 does not.
    QTest::addColumn<bool>("removed");

    QTest::newRow("left by Qt, two minutes old") << QString() << 120 << false << true;
    QTest::newRow("mixed case, two minutes old") << u"kalvento.ini.aBcDeF"_s << 120 << false << true;
    QTest::newRow("lower case, a day old") << u"kalvento.ini.qwerty"_s << 86400 << false << true;
    QTest::newRow("just over a minute old") << u"kalvento.ini.AbCdEf"_s << 70 << false << true;

    QTest::newRow("left by Qt, seconds old") << QString() << 5 << false << false;
    QTest::newRow("under a minute old: a write in progress") << u"kalvento.ini.aBcDeF"_s << 50 << false << false;
    QTest::newRow("five letters") << u"kalvento.ini.aBcDe"_s << 120 << false << false;
    QTest::newRow("seven letters") << u"kalvento.ini.aBcDeFg"_s << 120 << false << false;
    QTest::newRow("a digit among the letters") << u"kalvento.ini.aBc1eF"_s << 120 << false << false;
    QTest::newRow("an underscore among the letters") << u"kalvento.ini.aB_DeF"_s << 120 << false << false;
    QTest::newRow("no dot") << u"kalvento.iniaBcDeF"_s << 120 << false << false;
    QTest::newRow("name in other case") << u"KALVENTO.INI.aBcDeF"_s << 120 << false << false;
    QTest::newRow("another file's") << u"other.ini.aBcDeF"_s << 120 << false << false;
    QTest::newRow("symbolic link") << u"kalvento.ini.aBcDeF"_s << 120 << true << false;
}

void TestIniFile::writeRemovesStaleTemporaryFiles()
{
    QFETCH(QString, name);
    QFETCH(int, ageSeconds);
    QFETCH(bool, symbolicLink);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"kalvento.ini"_s);
    QVERIFY(writeFile(path, "[Port]\nCOM=3\n"));

    QString aged;  // the file whose time is set back
    if (name.isEmpty()) {
        // A QTemporaryFile template without XXXXXX gets ".XXXXXX" appended, so this names the file
        // just as the header comment describes. Keeping the file after the object goes out of
        // scope leaves it as the leftover.
        QTemporaryFile leftover(path);
        leftover.setAutoRemove(false);
        QVERIFY(leftover.open());
        aged = leftover.fileName();
        name = QFileInfo(aged).fileName();
    } else if (symbolicLink) {
        aged = dir.filePath(u"elsewhere.ini"_s);
        QVERIFY(writeFile(aged, "[Port]\nCOM=2\n"));
        KALVENTO_REQUIRE(QFile::link(aged, dir.filePath(name)), u"this file system has no symbolic links"_s);
    } else {
        aged = dir.filePath(name);
        QVERIFY(writeFile(aged, "[Port]\nCOM=2\n"));
    }
    QFile agedFile(aged);
    // setFileTime works on an open file, so the file is opened only to set its modification time
    // back by ageSeconds.
    QVERIFY(agedFile.open(QIODevice::ReadWrite));
    QVERIFY(agedFile.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds),
                                 QFileDevice::FileModificationTime));
    agedFile.close();

    TIniFile(path).WriteInteger(u"Port", u"COM", 1);

    QCOMPARE(readFile(path), QByteArray("[Port]\nCOM=1\n"));
    const QStringList entries =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(entries.contains(name), !removed);
    QVERIFY(entries.contains(u"kalvento.ini"_s));
    QVERIFY(!symbolicLink || entries.contains(u"elsewhere.ini"_s));
}

void TestIniFile::failingWrite_data()
{
    QTest::addColumn<Obstacle>("obstacle");

    QTest::newRow("write-protected file") << Obstacle::WriteProtectedFile;
    // Its mode allows writing, yet nobody may write it, root included.
    QTest::newRow("immutable file") << Obstacle::ImmutableFile;
    QTest::newRow("file that cannot be read") << Obstacle::UnreadableFile;
    QTest::newRow("link to a write-protected file") << Obstacle::LinkToWriteProtectedFile;
    QTest::newRow("directory that does not exist") << Obstacle::MissingDirectory;
    QTest::newRow("path is a directory") << Obstacle::PathIsDirectory;
    QTest::newRow("directory without write permission") << Obstacle::ReadOnlyDirectory;
    // A write must not wait for a reader of a FIFO, nor put a file in its place. Devices are
    // left out: a write that went wrong there would replace the device itself.
    QTest::newRow("path is a FIFO") << Obstacle::PathIsFifo;
    QTest::newRow("link to a FIFO") << Obstacle::PathIsLinkToFifo;
    QTest::newRow("path is a socket") << Obstacle::PathIsSocket;
    QTest::newRow("a FIFO in the lock file's place") << Obstacle::LockFileIsFifo;
}

void TestIniFile::failingWrite()
{
    QFETCH(Obstacle, obstacle);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray contents = "; mine\n[Port]\nCOM=3\n";
    QString path = dir.filePath(u"kalvento.ini"_s);
    QString lockedDirectory;
    bool immutable = false;
    // Restores write access to the locked directory and clears the immutable flag, so that
    // QTemporaryDir can remove everything. Declared after dir, the guard runs first at scope exit,
    // including when a QVERIFY returns early.
    const auto unlock = qScopeGuard([&] {
        if (!lockedDirectory.isEmpty())
            QFile::setPermissions(lockedDirectory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (immutable)
            QProcess::execute(u"chattr"_s, {u"-i"_s, path});
    });
    // Made by another user where the test runs as root and the obstacle is a permission.
    const bool permissionObstacle =
            obstacle == Obstacle::UnreadableFile || obstacle == Obstacle::ReadOnlyDirectory;
    const std::optional<OtherUserWriter> otherUser =
            permissionObstacle ? OtherUserWriter::forRoot() : std::nullopt;
    if (permissionObstacle && ::geteuid() == 0)
        KALVENTO_REQUIRE(otherUser && otherUser->isValid(),
                         u"writing as another user takes the user nobody and setpriv (util-linux)"_s);

    switch (obstacle) {
    case Obstacle::WriteProtectedFile:
        QVERIFY(writeFile(path, contents));
        QVERIFY(QFile::setPermissions(path, readOnly));
        break;
    case Obstacle::ImmutableFile:
        QVERIFY(writeFile(path, contents));
        KALVENTO_REQUIRE(missingTool(u"chattr"_s, u"e2fsprogs"_s).isEmpty(), missingTool(u"chattr"_s, u"e2fsprogs"_s));
        immutable = QProcess::execute(u"chattr"_s, {u"+i"_s, path}) == 0;
        KALVENTO_REQUIRE(immutable, u"chattr +i failed: an immutable file takes root (CAP_LINUX_IMMUTABLE) and a "
                                    "file system that keeps the flag"_s);
        break;
    case Obstacle::UnreadableFile:
        // Rewriting it without its old contents would lose every other key.
        QVERIFY(writeFile(path, contents));
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        // Unless another user will write, the current user must really be unable to open the file.
        // Otherwise the row would not test what it claims.
        KALVENTO_REQUIRE(otherUser || !QFile(path).open(QIODevice::ReadOnly),
                         u"file permissions do not bind this user"_s);
        break;
    case Obstacle::LinkToWriteProtectedFile: {
        const QString target = dir.filePath(u"shared.ini"_s);
        QVERIFY(writeFile(target, contents));
        QVERIFY(QFile::setPermissions(target, readOnly));
        KALVENTO_REQUIRE(QFile::link(target, path), u"this file system has no symbolic links"_s);
        break;
    }
    case Obstacle::MissingDirectory:
        path = dir.filePath(u"fehlt-\u00E4/kalvento.ini"_s);
        break;
    case Obstacle::PathIsDirectory:
        QVERIFY(QDir(dir.path()).mkdir(u"kalvento.ini"_s));
        break;
    case Obstacle::ReadOnlyDirectory: {
        const QString locked = dir.filePath(u"locked"_s);
        QVERIFY(QDir(dir.path()).mkdir(u"locked"_s));
        path = locked + u"/kalvento.ini"_s;
        QVERIFY(writeFile(path, contents));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        lockedDirectory = locked;
        // The probe tests whether directory permissions bind this user. A successful open means
        // they do not. The remove clears any probe that was made, so it cannot change the
        // snapshot.
        QFile probe(locked + u"/probe"_s);
        const bool bound = otherUser || !probe.open(QIODevice::WriteOnly);
        probe.remove();
        KALVENTO_REQUIRE(bound, u"directory permissions do not bind this user"_s);
        break;
    }
    case Obstacle::PathIsFifo:
        QVERIFY(placeOccupant(Occupant::Fifo, path));
        break;
    case Obstacle::PathIsLinkToFifo:
        QVERIFY(placeOccupant(Occupant::LinkToFifo, path));
        break;
    case Obstacle::PathIsSocket:
        QVERIFY(placeOccupant(Occupant::Socket, path));
        break;
    case Obstacle::LockFileIsFifo:
        QVERIFY(writeFile(path, contents));
        QVERIFY(placeOccupant(Occupant::Fifo, path + u".lock"_s));
        break;
    }
    // Hands the whole folder, setup included, to the other user, so the permission bits apply to
    // the writer as owner.
    if (otherUser)
        QVERIFY(otherUser->give(dir.path()));
    // Taken after all setup, so any entry a failed write creates, removes or changes shows up as a
    // difference.
    const auto before = snapshot(dir.path());

    // A write that would leave the value as it is (3) fails alike: the program learns at once of
    // a settings file it could not keep.
    const auto failureOfWriting = [&](int value) {
        if (otherUser)
            return otherUser->write(path, value);
        try {
            TIniFile(path).WriteInteger(u"Port", u"COM", value);
        } catch (const EIniFileError &error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    };
    // Both a new value and the value already stored must fail with the same message and leave the
    // folder exactly as it was.
    for (const int value : {1, 3}) {
        QCOMPARE(failureOfWriting(value), u"Unable to write to "_s + QDir::toNativeSeparators(path));
        QCOMPARE(snapshot(dir.path()), before);
    }
}

void TestIniFile::errorMessageNamesTheFullPath()
{
    // A relative path is reported joined to the current directory, with native separators.
    const EIniFileError error(u"settings/kalvento.ini"_s);
    QCOMPARE(QByteArray(error.what()),
             (u"Unable to write to "_s
              + QDir::toNativeSeparators(QDir::currentPath() + u"/settings/kalvento.ini"_s))
                     .toUtf8());
}

// Provides a main that runs the test object without creating a QApplication.
QTEST_APPLESS_MAIN(TestIniFile)

#include "tst_ini_file.moc"
