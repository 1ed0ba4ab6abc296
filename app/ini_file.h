#pragma once
// The settings object: one INI file, opened for each access and released after it.
//
// Opening does not touch the file; every read reads it anew and every write that changes it
// rewrites it. A write changes only its own key and keeps every other line of the file as it
// was. The new contents go to a temporary file beside the old one, which is then renamed over
// it, so the file is never left half written; readers therefore need no lock. A write that changes
// the file holds the file's lock (IniFileLock) from reading the file to renaming the new one, so
// that programs sharing the file never undo each other's writes. A successful write also removes
// temporary files that writes killed midway left beside the file more than a minute ago.
//
// The file holds "[Section]" lines and "key=value" lines. Section and key names are matched
// without regard to letter case and with the spaces around them ignored; the first section and,
// within it, the first key of a name count. A value is everything after the first '=' up to the
// line's end, spaces included. LF, CR LF and CR alone all end a line. Lines starting with ';' or
// '#' are comments. Lines are read as UTF-8; a write gives back every byte but its own key's
// value as it found it, and adds new lines with the file's usual line ending (that of its first
// line), or CR LF where the usual one would merge with a neighbouring lone CR or LF into one
// ending: every line of the file stays a line, whatever mix of endings it has.
//
// The settings file has to be a regular file, or a symbolic link to one. Anything else at its
// path (a directory, a FIFO, a device) reads as a missing file and is never written; opening the
// file never waits for another process.
//
// Reading and writing take time and memory in proportion to the file's size, with a small
// constant: the file is read whole into one buffer, its lines are scanned in place without being
// copied, and a write sends the parts it keeps from that buffer straight to the new file. So a
// file of any size works, never held more than about once in memory, rather than being cut off at
// some size.

#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>

// "Unable to write to <path>": a write that could not be completed.
class EIniFileError : public std::runtime_error {
public:
    explicit EIniFileError(const QString &fileName);
};

class TIniFile {
public:
    explicit TIniFile(QString fileName);

    // The value text of the key, or defaultValue when the file, section or key is missing or
    // the file cannot be read or is no regular file. Never fails.
    QString ReadString(QStringView section, QStringView key, const QString &defaultValue) const;

    // Whether the section holds the key, whatever its value (an empty one too). False when the
    // file cannot be read or is no regular file. Never fails.
    bool ValueExists(QStringView section, QStringView key) const;

    // The key's value read by parseIniInteger, or defaultValue. Never fails.
    int ReadInteger(QStringView section, QStringView key, int defaultValue) const;

    // Sets the key to the decimal text of value, creating the file, the section and the key when
    // missing: a new key follows the last non-blank line of its section, a new section goes to
    // the end of the file after a blank line; a file that holds that text already is left as it
    // is. Throws EIniFileError when the file cannot be written, also when it is write-protected
    // (no write permission bit set, whoever runs the program), when it is no regular file, and
    // when another process keeps the file's lock longer than IniFileLock::Wait. A write that would
    // leave the file as it is fails alike, but takes no lock and so never waits for one.
    void WriteInteger(QStringView section, QStringView key, int value);

private:
    std::optional<QString> readValue(QStringView section, QStringView key) const;

    QString m_fileName;
};
