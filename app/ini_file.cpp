#include "app/ini_file.h"

#include "app/ini_file_lock.h"
#include "app/ini_integer.h"
#include "app/regular_file.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <utility>

using namespace Qt::StringLiterals;

EIniFileError::EIniFileError(const QString &fileName)
    : std::runtime_error(u"Unable to write to %1"_s
                                 .arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()))
                                 .toUtf8()
                                 .toStdString())
{
}

namespace {

// A line of the file as offsets into the file's contents. Lines are never copied: a write gives
// back every byte it does not change exactly as it found it, whatever its encoding, and a file
// takes little more memory than its own size.
struct Line {
    qsizetype begin = 0;
    qsizetype textEnd = 0;  // where its ending begins
    qsizetype end = 0;      // after its ending: "\n", "\r\n", "\r", or none for a last line without
};

// LF, CR LF and CR alone (as old Macintosh editors save) all end a line.
class LineScanner {
public:
    explicit LineScanner(QByteArrayView contents)
        : m_contents(contents)
    {
    }

    // The next line; false after the last.
    bool next(Line &line)
    {
        const qsizetype size = m_contents.size();
        if (m_position >= size)
            return false;
        const char *data = m_contents.data();
        qsizetype end = m_position;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        line.begin = m_position;
        line.textEnd = end;
        if (end < size)
            end += data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? 2 : 1;
        line.end = m_position = end;
        return true;
    }

    QByteArrayView textOf(const Line &line) const
    {
        return m_contents.sliced(line.begin, line.textEnd - line.begin);
    }

private:
    QByteArrayView m_contents;
    qsizetype m_position = 0;
};

bool isBlank(QByteArrayView text)
{
    return text.trimmed().isEmpty();
}

// What a line means to the reader. Comment lines and lines that are neither a section nor a key
// are Other and are never looked into.
struct LineMeaning {
    enum Kind { Other, Section, Key } kind = Other;
    QByteArrayView name;       // section or key name as it stands, spaces around it included
    qsizetype valueStart = 0;  // Key: where the value begins in the line's text
};

LineMeaning meaningOf(QByteArrayView text)
{
    // A file saved by an editor that marks UTF-8 would otherwise hide its first section.
    constexpr QByteArrayView byteOrderMark("\xEF\xBB\xBF");
    const qsizetype start = text.startsWith(byteOrderMark) ? byteOrderMark.size() : 0;
    const QByteArrayView trimmed = text.sliced(start).trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
        return {};
    if (trimmed.startsWith('[')) {
        const qsizetype close = trimmed.indexOf(']');
        if (close > 0)
            return {LineMeaning::Section, trimmed.sliced(1, close - 1)};
    }
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        return {};
    // The value is not trimmed: spaces around it are part of the text the caller judges.
    return {LineMeaning::Key, text.sliced(start, equals - start), equals + 1};
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// A section or key name asked for. A name in the file is it when it is the same without regard
// to letter case and with the spaces around it ignored, both by Unicode's rules.
class WantedName {
public:
    explicit WantedName(QStringView name)
        : m_name(name)
    {
        if (std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; }))
            m_ascii = name.toLatin1();
    }

    bool matches(QByteArrayView inFile) const
    {
        // Between ASCII names Unicode's rules are ASCII's, and nothing needs decoding.
        if (!m_ascii.isNull() && isAscii(inFile))
            return inFile.trimmed().compare(m_ascii, Qt::CaseInsensitive) == 0;
        return QString::fromUtf8(inFile).trimmed().compare(m_name, Qt::CaseInsensitive) == 0;
    }

private:
    QStringView m_name;
    QByteArray m_ascii;  // null unless the name is ASCII
};

// Where a key stands in the file, or where it would have to go. Only the first section of the
// name counts, and within it only the first key of the name, for reading and writing alike.
struct KeyPlace {
    bool sectionFound = false;
    bool keyFound = false;
    qsizetype valueBegin = 0;    // key found: its value in the contents
    qsizetype valueEnd = 0;
    qsizetype sectionEnd = 0;    // section found: just after its last non-blank line
    bool lastLineBlank = false;  // no section: whether the file's last line is blank
};

KeyPlace findKey(QByteArrayView contents, QStringView section, QStringView key)
{
    const WantedName sectionName(section);
    const WantedName keyName(key);
    KeyPlace place;
    LineScanner lines(contents);
    Line line;
    while (lines.next(line)) {
        const QByteArrayView text = lines.textOf(line);
        const LineMeaning meaning = meaningOf(text);
        if (!place.sectionFound) {
            if (meaning.kind == LineMeaning::Section && sectionName.matches(meaning.name)) {
                place.sectionFound = true;
                place.sectionEnd = line.end;
            }
            place.lastLineBlank = isBlank(text);
            continue;
        }
        if (meaning.kind == LineMeaning::Section)
            break;
        if (meaning.kind == LineMeaning::Key && keyName.matches(meaning.name)) {
            place.keyFound = true;
            place.valueBegin = line.begin + meaning.valueStart;
            place.valueEnd = line.textEnd;
            break;
        }
        // Blank lines at the end of a section separate it from the next one and stay there.
        if (!isBlank(text))
            place.sectionEnd = line.end;
    }
    return place;
}

// New lines follow the file's own convention, so that a CRLF or CR file stays one.
QByteArrayView usualLineEnding(QByteArrayView contents)
{
    const auto first = std::find_if(contents.begin(), contents.end(),
                                    [](char c) { return c == '\n' || c == '\r'; });
    if (first == contents.end() || *first == '\n')
        return "\n";
    return first + 1 != contents.end() && first[1] == '\n' ? "\r\n" : "\r";
}

// The bytes of new lines with the given texts, to go in at offset at. Each line ends with the
// file's usual ending, unless that would merge with the byte beside it into one ending: an LF
// after a lone CR (a blank line's ending would turn the line before it into a CR LF line), or a
// lone CR before an LF (the blank line after it would go). CR LF, which merges with neither, is
// used there instead, so that every line of the file stays a line of its own.
QByteArray newLines(QByteArrayView contents, qsizetype at, const QByteArrayList &texts)
{
    const QByteArrayView usual = usualLineEnding(contents);
    const QByteArrayView before = contents.first(at);
    QByteArray added;
    // A last line without an ending must get one before anything can follow it.
    if (!before.isEmpty() && !before.endsWith('\n') && !before.endsWith('\r'))
        added += usual;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        added += texts[i];
        const char previous = !added.isEmpty() ? added.back() : before.isEmpty() ? '\0' : before.back();
        // Of what follows, only the file's own bytes can begin with an LF: a new text never does,
        // nor a new ending where the usual one is CR.
        const bool lfFollows = i + 1 == texts.size() && at < contents.size() && contents[at] == '\n';
        const bool merges = (previous == '\r' && usual.front() == '\n') || (usual == "\r" && lfFollows);
        added += merges ? QByteArrayView("\r\n") : usual;
    }
    return added;
}

// A write's change to the file: the bytes from cut to resume give way to inserted.
struct Change {
    qsizetype cut = 0;
    qsizetype resume = 0;
    QByteArray inserted;
};

Change changeSettingValue(QByteArrayView contents, QStringView section, QStringView key,
                          const QByteArray &value)
{
    const KeyPlace place = findKey(contents, section, key);
    if (place.keyFound)
        return {place.valueBegin, place.valueEnd, value};

    const QByteArray keyLine = key.toUtf8() + '=' + value;
    if (place.sectionFound)
        return {place.sectionEnd, place.sectionEnd, newLines(contents, place.sectionEnd, {keyLine})};
    QByteArrayList texts;
    if (!contents.isEmpty() && !place.lastLineBlank)
        texts.append(QByteArray());
    texts << '[' + section.toUtf8() + ']' << keyLine;
    return {contents.size(), contents.size(), newLines(contents, contents.size(), texts)};
}

bool writeWhole(QIODevice &device, QByteArrayView bytes)
{
    return device.write(bytes.data(), bytes.size()) == bytes.size();
}

// QSaveFile puts the new contents under a temporary name beside the file (the file's name, a dot
// and six random letters: "kalvento.ini.gObZqG", Qt's pattern for QSaveFile and QTemporaryFile)
// and then renames it over the file. A process killed between the two leaves that file behind;
// no write of ours takes a minute, so one that old is nobody's write in progress.
constexpr std::chrono::minutes temporaryFileLifetime{1};

bool isTemporaryFileName(QStringView candidate, QStringView fileName)
{
    constexpr qsizetype randomLetters = 6;
    if (candidate.size() != fileName.size() + 1 + randomLetters || !candidate.startsWith(fileName)
        || candidate[fileName.size()] != u'.')
        return false;
    const QStringView random = candidate.last(randomLetters);
    return std::all_of(random.begin(), random.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

void removeStaleTemporaryFiles(const QString &filePath)
{
    const QFileInfo file(filePath);
    const QString fileName = file.fileName();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList candidates = file.dir().entryInfoList({fileName + u".*"_s},
                                                               QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &candidate : candidates) {
        const auto age = std::chrono::milliseconds(candidate.lastModified().msecsTo(now));
        if (isTemporaryFileName(candidate.fileName(), fileName) && age > temporaryFileLifetime)
            QFile::remove(candidate.absoluteFilePath());  // one that cannot be removed now is tried next time
    }
}

bool isWriteProtected(const QFileInfo &file)
{
    // Judged from the mode bits as well as by the system: running as root, the system grants
    // writing to any file, yet a file that nobody may write is meant to stay as it is.
    constexpr QFile::Permissions anyWrite =
            QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !(file.permissions() & anyWrite);
}

// Throws EIniFileError for a file that must not or cannot be written: rewritten without its old
// contents it would lose every other key, so one that cannot be read is not written either; nor
// is anything but a regular file (a directory, a FIFO, a device), which a write would replace,
// nor a write-protected file. An existing file is judged as a real write would find it, so that
// a write that changes nothing fails where one that changes something would: one the system does
// not let us write (immutable, on a read-only file system) or in a folder that cannot take the
// new file and its rename. replaced: the file a write replaces (a symbolic link's target).
void requireWritable(const RegularFile::Contents &existing, const QString &fileName, const QString &replaced)
{
    if (existing.state == RegularFile::Contents::Unreadable
        || (existing.state == RegularFile::Contents::Read
            && (isWriteProtected(QFileInfo(fileName)) || !RegularFile::mayReplace(replaced))))
        throw EIniFileError(fileName);
}

// Whether the change would leave the contents as they are: the key holds that value already.
bool changesNothing(QByteArrayView contents, const Change &change)
{
    return contents.sliced(change.cut, change.resume - change.cut) == change.inserted;
}

} // namespace

TIniFile::TIniFile(QString fileName)
    : m_fileName(std::move(fileName))
{
}

std::optional<QString> TIniFile::readValue(QStringView section, QStringView key) const
{
    // Anything but a readable regular file reads as a missing one.
    const RegularFile::Contents file = RegularFile::read(m_fileName);
    if (file.state != RegularFile::Contents::Read)
        return std::nullopt;
    const QByteArrayView contents = file.bytes;
    const KeyPlace place = findKey(contents, section, key);
    if (!place.keyFound)
        return std::nullopt;
    return QString::fromUtf8(contents.sliced(place.valueBegin, place.valueEnd - place.valueBegin));
}

QString TIniFile::ReadString(QStringView section, QStringView key, const QString &defaultValue) const
{
    return readValue(section, key).value_or(defaultValue);
}

bool TIniFile::ValueExists(QStringView section, QStringView key) const
{
    return readValue(section, key).has_value();
}

int TIniFile::ReadInteger(QStringView section, QStringView key, int defaultValue) const
{
    // An empty text reads as the default, so a missing key needs no case of its own.
    return parseIniInteger(ReadString(section, key, QString()), defaultValue);
}

void TIniFile::WriteInteger(QStringView section, QStringView key, int value)
{
    // Another process writing the same file between our reading and our replacing it would have
    // its change undone. The lock lies beside the file actually replaced (QSaveFile writes through
    // a symbolic link to its target), so that every path to it takes the same lock.
    const QString canonical = QFileInfo(m_fileName).canonicalFilePath();
    const QString replaced = canonical.isEmpty() ? m_fileName : canonical;
    IniFileLock lock(replaced);
    const QByteArray text = QByteArray::number(value);

    // Most writes find their value there already (start-up saves three keys). That is judged
    // without the lock, whose file would cost a creation and a removal: the file is only ever
    // replaced whole, so any reading of it is one a write left. A file that could not be written
    // fails alike, so that a settings file the program cannot keep is reported at once.
    const RegularFile::Contents seen = RegularFile::read(m_fileName);
    requireWritable(seen, m_fileName, replaced);
    if (changesNothing(seen.bytes, changeSettingValue(seen.bytes, section, key, text)) && lock.couldBeTaken())
        return;

    if (!lock.tryLock())
        throw EIniFileError(m_fileName);
    const RegularFile::Contents existing = RegularFile::read(m_fileName);
    requireWritable(existing, m_fileName, replaced);
    const QByteArrayView contents = existing.bytes;
    const Change change = changeSettingValue(contents, section, key, text);
    if (changesNothing(contents, change))
        return;

    // QSaveFile writes beside the file and renames over it, so a failure midway leaves the old
    // file whole; it also keeps the old file's permissions and writes through a symbolic link
    // to its target.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || !writeWhole(file, contents.first(change.cut))
        || !writeWhole(file, change.inserted) || !writeWhole(file, contents.sliced(change.resume))
        || !file.commit())
        throw EIniFileError(m_fileName);

    removeStaleTemporaryFiles(replaced);
}
