// A second program using the settings file, for tst_ini_file_sharing and tst_ini_file.
//
//   ini_file_writer write <file> <section> <own key> <other key> <count>
//       Writes 1 to count into its own key, one write after the other. After each write its own
//       key must read back as just written (no other writer may have undone it) and the other
//       key, which another writer counts up, must never read lower than before.
//   ini_file_writer hold <file>
//       Takes the file's lock, prints "locked", and keeps it until its standard input closes.
//   ini_file_writer try <file> <section> <key> <value>
//       Writes the value once and prints the failure's text, or nothing when the write worked;
//       for tst_ini_file, which runs it as another user. Exits 0 either way.
//
// Exits 0 when all went as it should; otherwise prints what went wrong and exits 1.

#include "app/ini_file.h"
#include "app/ini_file_lock.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

int fail(const QString &what)
{
    std::fprintf(stderr, "ini_file_writer: %s\n", qPrintable(what));
    return 1;
}

int writeCounting(const QString &file, const QString &section, const QString &ownKey,
                  const QString &otherKey, int count)
{
    TIniFile ini(file);
    int otherSeen = 0;
    for (int value = 1; value <= count; ++value) {
        try {
            ini.WriteInteger(section, ownKey, value);
        } catch (const std::exception &failure) {
            return fail(u"write %1: %2"_s.arg(value).arg(QString::fromUtf8(failure.what())));
        }
        const int own = ini.ReadInteger(section, ownKey, 0);
        if (own != value)
            return fail(u"%1 reads %2 after writing %3: a write was lost"_s.arg(ownKey).arg(own).arg(value));
        const int other = ini.ReadInteger(section, otherKey, 0);
        if (other < otherSeen)
            return fail(u"%1 went back from %2 to %3: a write was lost"_s.arg(otherKey).arg(otherSeen).arg(other));
        otherSeen = other;
    }
    return 0;
}

int holdLock(const QString &file)
{
    IniFileLock lock(file);
    if (!lock.tryLock())
        return fail(u"cannot lock %1"_s.arg(file));
    std::printf("locked\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

int tryWrite(const QString &file, const QString &section, const QString &key, int value)
{
    try {
        TIniFile(file).WriteInteger(section, key, value);
    } catch (const std::exception &failure) {
        std::printf("%s\n", failure.what());
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 7 && arguments[1] == u"write"_s) {
        bool countValid = false;
        const int count = arguments[6].toInt(&countValid);
        if (countValid)
            return writeCounting(arguments[2], arguments[3], arguments[4], arguments[5], count);
    }
    if (arguments.size() == 3 && arguments[1] == u"hold"_s)
        return holdLock(arguments[2]);
    if (arguments.size() == 6 && arguments[1] == u"try"_s) {
        bool valueValid = false;
        const int value = arguments[5].toInt(&valueValid);
        if (valueValid)
            return tryWrite(arguments[2], arguments[3], arguments[4], value);
    }
    return fail(u"usage: ini_file_writer write <file> <section> <own key> <other key> <count> | hold <file>"
                " | try <file> <section> <key> <value>"_s);
}
