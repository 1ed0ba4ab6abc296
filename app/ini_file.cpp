#include "app/ini_file.h"

#include "app/ini_file_lock.h"
#include "app/ini_integer.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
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

// One line of the file as it stands. Lines are kept as raw bytes so that a write gives back
// every line it does not change exactly as it found it, whatever its encoding.
struct Line {
    QByteArray text;   // without its line ending
    QByteArray ending; // "\n", "\r\n", "\r", or empty for a last line without one
};

QList<Line> splitLines(const QByteArray &contents)
{
    // LF, CR LF and CR alone (as old Macintosh editors save) all end a line.
    QList<Line> lines;
    qsizetype start = 0;
    while (start < contents.size()) {
        qsizetype end = start;
        while (end < contents.size() && contents[end] != '\n' && contents[end] != '\r')
            ++end;
        Line line{contents.sliced(start, end - start), {}};
        if (end < contents.size()) {
            const bool crlf = contents[end] == '\r' && end + 1 < contents.size() && contents[end + 1] == '\n';
            line.ending = contents.sliced(end, crlf ? 2 : 1);
        }
        lines.append(line);
        start = end + line.ending.size();
    }
    return lines;
}

QByteArray joinLines(const QList<Line> &lines)
{
    QByteArray contents;
    for (const Line &line : lines)
        contents += line.text + line.ending;
    return contents;
}

// New lines follow the file's own convention, so that a CRLF or CR file stays one.
QByteArray lineEndingOf(const QList<Line> &lines)
{
    for (const Line &line : lines) {
        if (!line.ending.isEmpty())
            return line.ending;
    }
    return QByteArrayLiteral("\n");
}

bool isBlank(const Line &line)
{
    return line.text.trimmed().isEmpty();
}

// What a line means to the reader. Comment lines and lines that are neither a section nor a key
// are Other and are never looked into.
struct LineMeaning {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;              // trimmed section or key name
    qsizetype valueStart = 0;  // Key: where the value begins in the line's text
};

LineMeaning meaningOf(const Line &line)
{
    // A file saved by an editor that marks UTF-8 would otherwise hide its first section.
    static const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
    const qsizetype start = line.text.startsWith(byteOrderMark) ? byteOrderMark.size() : 0;
    const QByteArray trimmed = line.text.sliced(start).trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
        return {};
    if (trimmed.startsWith('[')) {
        const qsizetype close = trimmed.indexOf(']');
        if (close > 0)
            return {LineMeaning::Section, QString::fromUtf8(trimmed.sliced(1, close - 1)).trimmed()};
    }
    const qsizetype equals = line.text.indexOf('=');
    if (equals < 0)
        return {};
    // The value is not trimmed: spaces around it are part of the text the caller judges.
    return {LineMeaning::Key, QString::fromUtf8(line.text.sliced(start, equals - start)).trimmed(),
            equals + 1};
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a key stands in the lines, or where it would have to go. Only the first section of the
// name counts, and within it only the first key of the name, for reading and writing alike.
struct KeyPlace {
    qsizetype section = -1;    // the section's line, -1 when the file has no such section
    qsizetype key = -1;        // the key's line, -1 when the section has no such key
    qsizetype valueStart = 0;  // where the key's value begins in its line
    qsizetype sectionEnd = 0;  // just after the section's last non-blank line
};

KeyPlace findKey(const QList<Line> &lines, QStringView section, QStringView key)
{
    KeyPlace place;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LineMeaning meaning = meaningOf(lines[i]);
        if (place.section < 0) {
            if (meaning.kind == LineMeaning::Section && sameName(meaning.name, section)) {
                place.section = i;
                place.sectionEnd = i + 1;
            }
            continue;
        }
        if (meaning.kind == LineMeaning::Section)
            break;
        if (meaning.kind == LineMeaning::Key && sameName(meaning.name, key)) {
            place.key = i;
            place.valueStart = meaning.valueStart;
            break;
        }
        // Blank lines at the end of a section separate it from the next one and stay there.
        if (!isBlank(lines[i]))
            place.sectionEnd = i + 1;
    }
    return place;
}

void insertLine(QList<Line> &lines, qsizetype at, const QByteArray &text, const QByteArray &ending)
{
    // A last line without an ending must get one before anything can follow it.
    if (at > 0 && lines[at - 1].ending.isEmpty())
        lines[at - 1].ending = ending;
    lines.insert(at, {text, ending});
}

void setValue(QList<Line> &lines, QStringView section, QStringView key, const QByteArray &value)
{
    const KeyPlace place = findKey(lines, section, key);
    if (place.key >= 0) {
        Line &line = lines[place.key];
        line.text.truncate(place.valueStart);
        line.text += value;
        return;
    }

    const QByteArray ending = lineEndingOf(lines);
    const QByteArray keyLine = key.toUtf8() + '=' + value;
    if (place.section >= 0) {
        insertLine(lines, place.sectionEnd, keyLine, ending);
        return;
    }
    if (!lines.isEmpty() && !isBlank(lines.last()))
        insertLine(lines, lines.size(), {}, ending);
    insertLine(lines, lines.size(), '[' + section.toUtf8() + ']', ending);
    insertLine(lines, lines.size(), keyLine, ending);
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
    // Judged from the mode bits rather than from access(): running as root, access() grants
    // writing to any file, yet a file that nobody may write is meant to stay as it is.
    constexpr QFile::Permissions anyWrite =
            QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !(file.permissions() & anyWrite);
}

} // namespace

TIniFile::TIniFile(QString fileName)
    : m_fileName(std::move(fileName))
{
}

QString TIniFile::ReadString(QStringView section, QStringView key, const QString &defaultValue) const
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return defaultValue;
    const QList<Line> lines = splitLines(file.readAll());
    const KeyPlace place = findKey(lines, section, key);
    if (place.key < 0)
        return defaultValue;
    return QString::fromUtf8(lines[place.key].text.sliced(place.valueStart));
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
    if (!lock.tryLock())
        throw EIniFileError(m_fileName);

    QByteArray contents;
    const QFileInfo existing(m_fileName);
    if (existing.exists()) {
        if (isWriteProtected(existing))
            throw EIniFileError(m_fileName);
        // Rewritten without its old contents the file would lose every other key, so one that
        // cannot be read (a directory among them) is not written either.
        QFile file(m_fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EIniFileError(m_fileName);
        contents = file.readAll();
    }

    QList<Line> lines = splitLines(contents);
    setValue(lines, section, key, QByteArray::number(value));
    contents = joinLines(lines);

    // QSaveFile writes beside the file and renames over it, so a failure midway leaves the old
    // file whole; it also keeps the old file's permissions and writes through a symbolic link
    // to its target.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()
        || !file.commit())
        throw EIniFileError(m_fileName);

    removeStaleTemporaryFiles(replaced);
}
