#pragma once
// Every input of a fuzz corpus, replayed through the same checks its fuzz target makes, so that an
// input that once mattered stays checked in every build. One test program per corpus:
// KALVENTO_CORPUS_REPLAY_MAIN(check) with KALVENTO_FUZZ_CORPUS naming the corpus folder.

#include <QByteArrayView>
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QTest>

class CorpusReplayTest : public QObject {
    Q_OBJECT

public:
    // Why an input breaks a promise; empty when none does.
    using Check = QString (*)(QByteArrayView input);

    CorpusReplayTest(QString corpus, Check check);

private Q_SLOTS:
    void inputHoldsThePromises_data();
    void inputHoldsThePromises();

private:
    const QString m_corpus;
    const Check m_check;
};

#define KALVENTO_CORPUS_REPLAY_MAIN(check)                                                         \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QCoreApplication application(argc, argv);                                                  \
        CorpusReplayTest test(QStringLiteral(KALVENTO_FUZZ_CORPUS), check);                        \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
