// Every input of the request parser's fuzz corpus, replayed through the same checks the fuzz
// target makes, so that an input that once mattered stays checked in every build.

#include "remote_request_check.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

class RemoteRequestCorpusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void inputHoldsThePromises_data();
    void inputHoldsThePromises();
};

void RemoteRequestCorpusTest::inputHoldsThePromises_data()
{
    QTest::addColumn<QString>("file");
    const QDir corpus(QStringLiteral(KALVENTO_FUZZ_CORPUS));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), qPrintable(u"no inputs in "_s + corpus.path()));
    for (const QString &name : files)
        QTest::newRow(qPrintable(name)) << corpus.filePath(name);
}

void RemoteRequestCorpusTest::inputHoldsThePromises()
{
    QFETCH(QString, file);
    QFile input(file);
    QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(input.errorString()));
    const QString fault = remoteRequestFault(input.readAll());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_GUILESS_MAIN(RemoteRequestCorpusTest)
#include "tst_remote_request_corpus.moc"
