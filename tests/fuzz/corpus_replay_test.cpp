/*
 * Replays every file of a corpus folder through the check given at construction, one data row per
 * file in name order. An empty folder fails in the data function, and any text the check returns
 * fails that file's row with the text as its message.
 */
#include "corpus_replay_test.h"

#include <QDir>
#include <QFile>

#include <utility>

using namespace Qt::StringLiterals;

CorpusReplayTest::CorpusReplayTest(QString corpus, Check check)
    : m_corpus(std::move(corpus))
    , m_check(check)
{
}

void CorpusReplayTest::inputHoldsThePromises_data()
{
    QTest::addColumn<QString>("file");
    const QDir corpus(m_corpus);
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), qPrintable(u"no inputs in "_s + corpus.path()));
    for (const QString &name : files)
        QTest::newRow(qPrintable(name)) << corpus.filePath(name);
}

void CorpusReplayTest::inputHoldsThePromises()
{
    QFETCH(QString, file);
    QFile input(file);
    QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(input.errorString()));
    const QString fault = m_check(input.readAll());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}
