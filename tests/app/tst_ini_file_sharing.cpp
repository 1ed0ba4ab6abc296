// One settings file shared by several processes: their writes are serialised by the file's lock,
// a lock left by a dead process does not stand in the way, and one held too long fails a write
// that changes the file.

#include "app/ini_file.h"
#include "program_waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString writer = QStringLiteral(INI_FILE_WRITER);

[[nodiscard]] bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// ini_file_writer holding the lock of file until it is killed or let go.
class LockHolder {
public:
    explicit LockHolder(const QString &file)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(writer, {u"hold"_s, file});
    }
    ~LockHolder()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool waitUntilLocked()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(ProgramWaits::Start))
                return false;
        }
        return m_process.readLine() == "locked\n";
    }
    // Dies holding the lock, as a process killed at any moment does.
    bool die()
    {
        m_process.kill();
        return m_process.waitForFinished(ProgramWaits::End) && m_process.exitStatus() == QProcess::CrashExit;
    }
    bool letGo()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(ProgramWaits::End) && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

} // namespace

class TestIniFileSharing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void concurrentWritesLoseNothing();
    void lockOfADeadProcessIsTakenOver();
    void lockHeldTooLongFailsAChange();
};

void TestIniFileSharing::concurrentWritesLoseNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"kalvento.ini"_s);
    QVERIFY(writeFile(path, "; shared\n[Count]\nA=0\nB=0\n"));
    constexpr int writes = 1000;

    std::array<std::unique_ptr<QProcess>, 2> writers;
    const std::array<QStringList, 2> keys{{{u"A"_s, u"B"_s}, {u"B"_s, u"A"_s}}};
    for (size_t i = 0; i < writers.size(); ++i) {
        writers[i] = std::make_unique<QProcess>();
        writers[i]->setProcessChannelMode(QProcess::ForwardedChannels);
        writers[i]->start(writer, {u"write"_s, path, u"Count"_s, keys[i][0], keys[i][1], QString::number(writes)});
    }
    for (auto &process : writers) {
        QVERIFY(process->waitForFinished(ProgramWaits::Client));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
    }

    QCOMPARE(readFile(path), QByteArray("; shared\n[Count]\nA=1000\nB=1000\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"kalvento.ini"_s});
}

void TestIniFileSharing::lockOfADeadProcessIsTakenOver()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"kalvento.ini"_s);
    QVERIFY(writeFile(path, "[Port]\nCOM=3\n"));
    LockHolder holder(path);
    QVERIFY(holder.waitUntilLocked());
    QVERIFY(holder.die());
    QVERIFY(QFileInfo::exists(path + u".lock"_s));

    // The lock is only seconds old: only its dead owner lets it be taken over before the wait
    // for it runs out.
    TIniFile(path).WriteInteger(u"Port", u"COM", 1);

    QCOMPARE(readFile(path), QByteArray("[Port]\nCOM=1\n"));
    QVERIFY(!QFileInfo::exists(path + u".lock"_s));
}

void TestIniFileSharing::lockHeldTooLongFailsAChange()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"kalvento.ini"_s);
    QVERIFY(writeFile(path, "[Port]\nCOM=3\n"));
    LockHolder holder(path);
    QVERIFY(holder.waitUntilLocked());

    // A write that leaves the file as it is needs no lock, and does not wait for it.
    TIniFile ini(path);
    ini.WriteInteger(u"Port", u"COM", 3);
    try {
        ini.WriteInteger(u"Port", u"COM", 1);
        QFAIL("the write did not wait for the lock");
    } catch (const EIniFileError &error) {
        QCOMPARE(QByteArray(error.what()), (u"Unable to write to "_s + QDir::toNativeSeparators(path)).toUtf8());
    }
    QCOMPARE(readFile(path), QByteArray("[Port]\nCOM=3\n"));
    // The holder's lock is still its own.
    QVERIFY(QFileInfo::exists(path + u".lock"_s));

    QVERIFY(holder.letGo());
    ini.WriteInteger(u"Port", u"COM", 1);
    QCOMPARE(readFile(path), QByteArray("[Port]\nCOM=1\n"));
}

QTEST_GUILESS_MAIN(TestIniFileSharing)
#include "tst_ini_file_sharing.moc"
