// The settings file's cost on a large file: bench_ini_file generate <file> <MiB> writes a file of
// that many MiB of short "key=value" lines (sections of 100 keys, the [Form] section last);
// bench_ini_file read <file> and bench_ini_file write <file> then time one ReadInteger of the
// last key and one WriteInteger of a new one. Run each under /usr/bin/time -v for the peak
// resident memory.

#include "app/ini_file.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

bool generate(const QString &path, qint64 mebibytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qint64 size = mebibytes * 1024 * 1024;
    QByteArray chunk;
    for (qint64 line = 0; file.size() + chunk.size() < size; ++line) {
        if (line % 100 == 0)
            chunk += "[S" + QByteArray::number(line / 100) + "]\n";
        chunk += 'k' + QByteArray::number(line % 100) + "=1\n";
        if (chunk.size() > 1 << 20) {
            if (file.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    chunk += "[Form]\nLeft=4242\n";
    return file.write(chunk) == chunk.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: bench_ini_file generate <file> <MiB> | read <file> | write <file>\n");
        return 2;
    }
    const QString command = arguments[1];
    const QString path = arguments[2];
    if (command == u"generate"_s)
        return arguments.size() > 3 && generate(path, arguments[3].toLongLong()) ? 0 : 1;

    QElapsedTimer timer;
    timer.start();
    TIniFile settings(path);
    if (command == u"read"_s) {
        const int left = settings.ReadInteger(u"Form", u"Left", 0);
        std::printf("read: Left=%d in %lld ms\n", left, timer.elapsed());
        return left == 4242 ? 0 : 1;
    }
    if (command == u"write"_s) {
        settings.WriteInteger(u"Form", u"Top", 77);
        std::printf("write: Top=77 in %lld ms\n", timer.elapsed());
        return 0;
    }
    return 2;
}
