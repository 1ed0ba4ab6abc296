/*
 * Turns the bytes from an RFC 2217 console server into device data, owed answers and events, one
 * byte at a time. The byte reader's position is kept in m_reading, so input may be cut anywhere
 * between calls to take. Negotiations go to takeNegotiation, which keeps per-option states in
 * m_ours and m_theirs and answers only when a state changes. A finished COM-PORT-OPTION body goes
 * to endSubnegotiation, which turns it into an event. The WantYes states set by start are what let
 * the server's agreements to those offers pass unanswered.
 */
#include "link/telnet_session.h"

#include <utility>

namespace {

// Telnet's commands (RFC 854) and the options this port speaks of.
enum : quint8 {
    SE = 240,
    SB = 250,
    WILL = 251,
    WONT = 252,
    DO = 253,
    DONT = 254,
    IAC = 255,
};
enum : quint8 {
    Binary = 0,
    SuppressGoAhead = 3,
    ComPortOption = 44,
};

// A DO for one of these three is agreed; a DO for any other option is answered WONT.
bool weDo(quint8 option)
{
    return option == Binary || option == SuppressGoAhead || option == ComPortOption;
}

// COM-PORT-OPTION is not here, so a server's WILL for it, as for any unlisted option, is answered
// DONT.
bool theyMayDo(quint8 option)
{
    return option == Binary || option == SuppressGoAhead;
}

void appendNegotiation(QByteArray &bytes, quint8 verb, quint8 option)
{
    bytes.append(char(IAC)).append(char(verb)).append(char(option));
}

} // namespace

QByteArray TelnetSession::start()
{
    QByteArray offers;
    // Each offer is marked WantYes before it is sent, so the server's matching DO later moves it
    // to Yes without a second answer.
    for (const quint8 option : {Binary, SuppressGoAhead, ComPortOption}) {
        m_ours[option] = OptionState::WantYes;
        appendNegotiation(offers, WILL, option);
    }
    for (const quint8 option : {Binary, SuppressGoAhead}) {
        m_theirs[option] = OptionState::WantYes;
        appendNegotiation(offers, DO, option);
    }
    return offers;
}

TelnetSession::Output TelnetSession::take(QByteArrayView bytes)
{
    Output out;
    // Each input byte yields at most one data byte, so the input size bounds the data.
    out.data.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<quint8>(byte);
        switch (m_reading) {
        case Reading::Data:
            // A lone 0xFF starts a command; whether it was data (IAC IAC) shows only on the next
            // byte, which may come in the next call.
            if (value == IAC)
                m_reading = Reading::Command;
            else
                out.data.append(byte);
            break;
        case Reading::SubnegotiationCommand:
            // IAC IAC inside a body stands for one 0xFF and counts against the same 64-byte limit.
            if (value == IAC) {
                if (m_subnegotiation.size() < MaxSubnegotiation)
                    m_subnegotiation.append(byte);
                else
                    m_subnegotiationTooLong = true;
                m_reading = Reading::Subnegotiation;
                break;
            }
            // For example, IAC SB 44 101 0 0 37 128 IAC SE gives a ComPortReply for command 1 with
            // the four bytes 0 0 37 128 as its value.
            if (value == SE) {
                endSubnegotiation(out);
                m_reading = Reading::Data;
                break;
            }
            // Any other command ends an unfinished subnegotiation, which is dropped; the command
            // itself counts.
            m_subnegotiation.clear();
            m_subnegotiationTooLong = false;
            [[fallthrough]];
        case Reading::Command:
            m_reading = Reading::Data;
            if (value == IAC) {
                out.data.append(byte);
            } else if (value >= WILL) {
                m_verb = value;
                m_reading = Reading::Option;
            } else if (value == SB) {
                m_subnegotiation.clear();
                m_subnegotiationTooLong = false;
                m_reading = Reading::Subnegotiation;
            }
            // NOP, GA, a stray SE and the rest ask nothing of a port.
            break;
        case Reading::Option:
            // The option byte may come in a later call than its verb, which is why the verb waits
            // in m_verb.
            takeNegotiation(m_verb, value, out);
            m_reading = Reading::Data;
            break;
        case Reading::Subnegotiation:
            if (value == IAC)
                m_reading = Reading::SubnegotiationCommand;
            else if (m_subnegotiation.size() < MaxSubnegotiation)
                m_subnegotiation.append(byte);
            else
                m_subnegotiationTooLong = true;
            break;
        }
    }
    return out;
}

void TelnetSession::takeNegotiation(quint8 verb, quint8 option, Output &out)
{
    const bool comPort = option == ComPortOption;
    switch (verb) {
    case WILL:
        // Only the No state is answered; in WantYes this WILL is the reply to start's DO and is
        // taken silently.
        if (m_theirs[option] == OptionState::No)
            appendNegotiation(out.answers, theyMayDo(option) ? DO : DONT, option);
        if (theyMayDo(option))
            m_theirs[option] = OptionState::Yes;
        break;
    case WONT:
        // In WantYes this WONT is the server refusing start's DO, so no answer is owed.
        if (m_theirs[option] == OptionState::Yes)
            appendNegotiation(out.answers, DONT, option);
        m_theirs[option] = OptionState::No;
        break;
    case DO:
        if (m_ours[option] == OptionState::No)
            appendNegotiation(out.answers, weDo(option) ? WILL : WONT, option);
        // The event comes on the first move to Yes, from WantYes or from No, and never for a
        // repeated DO.
        if (weDo(option) && m_ours[option] != OptionState::Yes) {
            m_ours[option] = OptionState::Yes;
            if (comPort)
                out.events.append(Event{Event::ComPortAccepted, 0, {}});
        }
        break;
    case DONT:
        if (m_ours[option] == OptionState::Yes)
            appendNegotiation(out.answers, WONT, option);
        // A DONT in WantYes refuses start's offer: no WONT is owed, yet the refusal is reported.
        if (comPort && m_ours[option] != OptionState::No)
            out.events.append(Event{Event::ComPortRefused, 0, {}});
        m_ours[option] = OptionState::No;
        break;
    }
}

void TelnetSession::endSubnegotiation(Output &out)
{
    // The body and the flag are reset before any check, so the next subnegotiation starts empty
    // whatever this one held.
    const QByteArray body = std::exchange(m_subnegotiation, {});
    if (std::exchange(m_subnegotiationTooLong, false))
        return;
    // Only the server's side of COM-PORT-OPTION means anything here; what it sends as a client
    // would (a number below 100) is not for a port to act on.
    if (body.size() < 2 || quint8(body[0]) != ComPortOption || quint8(body[1]) < ServerReplyOffset)
        return;
    out.events.append(Event{Event::ComPortReply, quint8(quint8(body[1]) - ServerReplyOffset), body.sliced(2)});
}

QByteArray TelnetSession::escapeData(QByteArrayView data)
{
    QByteArray escaped;
    // The size is exact, one extra byte per 0xFF: "A\xFF" becomes A, 0xFF, 0xFF.
    escaped.reserve(data.size() + data.count(char(IAC)));
    for (const char byte : data) {
        escaped.append(byte);
        if (quint8(byte) == IAC)
            escaped.append(byte);
    }
    return escaped;
}

QByteArray TelnetSession::comPortCommand(ComPortCommand command, QByteArrayView value)
{
    QByteArray framed;
    // The enum's command values, 1 to 5, never equal IAC; only the value is escaped, so a 0xFF in
    // it cannot end the frame early.
    framed.append(char(IAC)).append(char(SB)).append(char(ComPortOption)).append(char(command));
    framed.append(escapeData(value));
    framed.append(char(IAC)).append(char(SE));
    return framed;
}
