#pragma once
// The telnet side of a device behind an RFC 2217 console server: a pure state machine that takes
// the bytes the server sends and gives back the device's data, the answers owed to the server and
// what the server said about the options and the line. It does no I/O, so each step can be tested
// and fuzzed on its own.
//
// Options. The port agrees to BINARY and SUPPRESS-GO-AHEAD in both directions and offers
// COM-PORT-OPTION (RFC 2217); it refuses every other option. Negotiation follows RFC 1143's rule
// that an option already in the asked state is never answered again, so two peers cannot loop.
// Data bytes 0xFF travel doubled (IAC IAC) both ways, also inside subnegotiations.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <array>

class TelnetSession {
public:
    // Commands of the COM-PORT-OPTION, client to server; the server's answer to each is the
    // same command plus ServerReplyOffset.
    enum ComPortCommand : quint8 {
        SetBaudRate = 1,
        SetDataSize = 2,
        SetParity = 3,
        SetStopSize = 4,
        SetControl = 5,
    };
    static constexpr quint8 ServerReplyOffset = 100;

    // What the server told, in the order it told it.
    struct Event {
        enum Kind {
            ComPortAccepted,  // the server takes COM-PORT-OPTION commands from now on
            ComPortRefused,   // the server will not do RFC 2217
            ComPortReply,     // the server's answer to a command (its notifications too)
        };
        Kind kind;
        quint8 command = 0;  // ComPortReply: the command the answer is to (the server's number minus 100)
        QByteArray value;    // ComPortReply: the value as the server gives it, unescaped
        bool operator==(const Event &) const = default;
    };

    struct Output {
        QByteArray data;     // the device's bytes
        QByteArray answers;  // what to send the server
        QList<Event> events;
    };

    // The longest subnegotiation kept; longer ones are dropped whole (RFC 2217's are a few bytes).
    static constexpr qsizetype MaxSubnegotiation = 64;

    // What the port sends first: its offers and requests.
    QByteArray start();
    // Takes the next bytes from the server, cut anywhere.
    Output take(QByteArrayView bytes);

    // The device's data as it goes to the server: each 0xFF doubled.
    static QByteArray escapeData(QByteArrayView data);
    // A COM-PORT-OPTION command with its value, framed and escaped.
    static QByteArray comPortCommand(ComPortCommand command, QByteArrayView value);

private:
    enum class Reading { Data, Command, Option, Subnegotiation, SubnegotiationCommand };
    // RFC 1143's states of one side of one option; the queue bits are left out, since this
    // side never changes its mind.
    enum class OptionState : quint8 { No, WantYes, Yes };

    void takeNegotiation(quint8 verb, quint8 option, Output &out);
    void endSubnegotiation(Output &out);

    Reading m_reading = Reading::Data;
    quint8 m_verb = 0;  // the WILL, WONT, DO or DONT whose option comes next
    QByteArray m_subnegotiation;
    bool m_subnegotiationTooLong = false;
    std::array<OptionState, 256> m_ours{};    // options this side does (WILL)
    std::array<OptionState, 256> m_theirs{};  // options the server does (DO)
};
