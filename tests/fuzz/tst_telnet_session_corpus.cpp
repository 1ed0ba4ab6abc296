// Every input of the fuzz corpus of the RFC 2217 ports' telnet session, replayed through the same
// checks the fuzz target makes, so that an input that once mattered stays checked in every build.

#include "telnet_session_check.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

class TelnetSessionCorpusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void inputHoldsThePromises_data();
    void inputHoldsThePromises();
};

void TelnetSessionCorpusTest::inputHoldsThePromises_data()
{
    QTest::addColumn<QString>("file");
    const QDir corpus(QStringLiteral(KALVENTO_FUZZ_CORPUS));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), qPrintable(u"no inputs in "_s + corpus.path()));
    for (const QString &name : files)
        QTest::newRow(qPrintable(name)) << corpus.filePath(name);
}

void TelnetSessionCorpusTest::inputHoldsThePromises()
{
    QFETCH(QString, file);
    QFile input(file);
    QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(input.errorString()));
    const QString fault = telnetSessionFault(input.readAll());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_GUILESS_MAIN(TelnetSessionCorpusTest)
#include "tst_telnet_session_corpus.moc"
