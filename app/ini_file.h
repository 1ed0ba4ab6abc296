#pragma once
// The settings object: one INI file, opened for each access and released after it.
//
// Opening does not touch the file; every read reads it anew and every write rewrites it. A write
// changes only its own key and keeps every other line of the file as it was. The new contents go
// to a temporary file beside the old one, which is then renamed over it, so the file is never
// left half written; readers therefore need no lock. A write holds the file's lock (IniFileLock)
// from reading the file to renaming the new one, so that programs sharing the file never undo
// each other's writes. A successful write also removes temporary files that writes killed
// midway left beside the file more than a minute ago.
//
// The file holds "[Section]" lines and "key=value" lines. Section and key names are matched
// without regard to letter case and with the spaces around them ignored; the first section and,
// within it, the first key of a name count. A value is everything after the first '=' up to the
// line's end, spaces included. LF, CR LF and CR alone all end a line. Lines starting with ';' or
// '#' are comments. Lines are read as UTF-8; a write gives back every line but its own byte for
// byte, and adds new lines with the file's own line ending (that of its first line).

#include <QString>
#include <QStringView>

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
    // the file cannot be read. Never fails.
    QString ReadString(QStringView section, QStringView key, const QString &defaultValue) const;

    // The key's value read by parseIniInteger, or defaultValue. Never fails.
    int ReadInteger(QStringView section, QStringView key, int defaultValue) const;

    // Sets the key to the decimal text of value, creating the file, the section and the key when
    // missing: a new key follows the last non-blank line of its section, a new section goes to
    // the end of the file after a blank line. Throws EIniFileError when the file cannot be
    // written, also when it is write-protected (no write permission bit set, whoever runs the
    // program) and when another process keeps the file's lock longer than IniFileLock::Wait.
    void WriteInteger(QStringView section, QStringView key, int value);

private:
    QString m_fileName;
};
