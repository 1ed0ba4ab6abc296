/*
 * Feeds arbitrary console-server bytes to fresh telnet sessions and compares the outcomes. The
 * whole input taken at once is the reference; cutting it byte by byte, or into pieces of 1 to 7
 * bytes, must give the same data, answers and events. The reference is then held to size bounds,
 * and the output of escapeData must read back through another session unchanged.
 */
#include "telnet_session_check.h"

#include "link/telnet_session.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Each call starts a fresh session, so runs share no state. A piece length past the end is capped
// at what is left, and the outputs of all pieces are concatenated.
TelnetSession::Output takeInPieces(QByteArrayView input, qsizetype (*pieceLength)(QByteArrayView rest))
{
    TelnetSession session;
    session.start();
    TelnetSession::Output all;
    for (QByteArrayView rest = input; !rest.isEmpty();) {
        const qsizetype length = std::min(pieceLength(rest), rest.size());
        TelnetSession::Output piece = session.take(rest.first(length));
        all.data += piece.data;
        all.answers += piece.answers;
        all.events += piece.events;
        rest = rest.sliced(length);
    }
    return all;
}

// Whole, byte by byte, and in pieces whose lengths the input itself picks.
qsizetype whole(QByteArrayView rest)
{
    return rest.size();
}

qsizetype oneByte(QByteArrayView)
{
    return 1;
}

qsizetype pickedByTheInput(QByteArrayView rest)
{
    // The length comes from the next byte and runs from 1 to 7: 0xFF gives 255 % 7 = 3, so 4
    // bytes.
    return 1 + static_cast<unsigned char>(rest.front()) % 7;
}

// Answers must be IAC triples whose verb is WILL, WONT, DO or DONT (251 to 254); the option byte
// is not checked.
QString answersFault(const QByteArray &answers, qsizetype inputSize)
{
    if (answers.size() % 3 != 0)
        return u"answers that are not whole negotiations"_s;
    for (qsizetype i = 0; i < answers.size(); i += 3) {
        const auto verb = static_cast<unsigned char>(answers[i + 1]);
        if (static_cast<unsigned char>(answers[i]) != 0xFF || verb < 251 || verb > 254)
            return u"an answer that is no negotiation"_s;
    }
    // Each answer is owed to a negotiation of three bytes that came.
    if (answers.size() > inputSize)
        return u"more answers than negotiations came"_s;
    return {};
}

} // namespace

QString telnetSessionFault(QByteArrayView input)
{
    const TelnetSession::Output reference = takeInPieces(input, whole);
    for (const auto pieces : {oneByte, pickedByTheInput}) {
        const TelnetSession::Output other = takeInPieces(input, pieces);
        if (other.data != reference.data || other.answers != reference.answers || other.events != reference.events)
            return u"another outcome when the bytes come in other pieces"_s;
    }
    if (reference.data.size() > input.size())
        return u"more device bytes than came"_s;
    if (QString fault = answersFault(reference.answers, input.size()); !fault.isEmpty())
        return fault;
    for (const TelnetSession::Event &event : reference.events) {
        if (event.value.size() > TelnetSession::MaxSubnegotiation)
            return u"a subnegotiation longer than its bound"_s;
    }

    // The port's own escaping, read back by a session, is the data again.
    TelnetSession reader;
    const TelnetSession::Output readBack = reader.take(TelnetSession::escapeData(input));
    if (readBack.data != input || !readBack.answers.isEmpty() || !readBack.events.isEmpty())
        return u"escaped data that does not read back as it was"_s;
    return {};
}
