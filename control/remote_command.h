#pragma once
// The requests of the remote-control socket, one a line. The socket speaks lircd's protocol as
// irsend uses it, with a few directives of its own:
//
//   SEND_ONCE <remote> <key>... [<count>]   presses each key <count> times (0 to 600, 0 or none
//                                           meaning once), in order; a key is a name or a code
//                                           (KeyTable::find). A last word of decimal digits after
//                                           at least one key is the count, as irsend sends it.
//   SEND_START <remote> <key>               holds the key: its frame repeats every HoldRepeatMs
//                                           until SEND_STOP, another request that acts, or
//                                           HoldLimitMs (RemoteControlServer)
//   SEND_STOP <remote> <key>                lets go of the held key
//   LIST                                    the one remote (kalvento, or the copy's name)
//   LIST <remote> [<key>]                   every key that sends a frame, or one: "<code> <name>"
//   VERSION                                 the program's version
//   SET_DELAY <ms>                          this connection's pause between frames from now on
//   PORT OPEN | PORT CLOSE | PORT SELECT <n> what the tray menu's port items do (n is 1 to 4)
//   STATUS                                  "port COMn", "state open|closed", "device <path>",
//                                           "name <remote>"
//   FOLLOW                                  from now on, every console line (see RemoteControlServer)
//
// A request naming another remote than the one served is refused. Directives, the remote and key
// names are matched with ASCII letters in either case (and no other letter standing in for one),
// words are separated by spaces or tabs, and empty words (irsend sends "LIST kalvento " for an
// empty key) do not count. A number is decimal digits, with any number of leading zeros. A line
// without words is refused, as lircd refuses it.

#include "control/copy_name.h"

#include <QList>
#include <QString>
#include <QStringView>

struct HandsetKey;

struct RemoteCommand {
    enum class Kind {
        Blank,        // no words: refused as lircd refuses it
        Invalid,      // refused with failure
        SendOnce,
        SendStart,
        SendStop,
        ListRemotes,
        ListKeys,
        ListKey,
        Version,
        SetDelay,
        PortOpen,
        PortClose,
        PortSelect,
        Status,
        Follow,
    };

    static constexpr int MaxCount = 600;
    // The pause between frames unless SET_DELAY sets another: about as fast as a person clicks.
    static constexpr int DefaultDelayMs = 200;
    static constexpr int MaxDelayMs = 60000;
    // A held key (SEND_START) repeats its frame as often as a held handset key does, for at
    // most HoldLimitMs.
    static constexpr int HoldRepeatMs = 110;
    static constexpr int HoldLimitMs = 60000;

    Kind kind = Kind::Blank;
    QList<const HandsetKey *> keys;  // SendOnce: the keys in order; SendStart, SendStop, ListKey:
                                     // the one key
    int count = 1;                   // SendOnce: how many frames each key sends
    int number = 0;                  // SetDelay: milliseconds; PortSelect: 1 to 4
    QString failure;                 // Invalid: why, in one line

    // Whether the request acts (presses keys or works the port): such requests run one at a
    // time, in turn (RemoteRequestQueue); the others are answered at once.
    bool acts() const;
};

// What a PORT request asks for.
enum class RemotePortAction : int { Open, Close, Select };

// The remote a copy without a name serves (CopyName::remoteOf gives any copy's).
inline constexpr QStringView RemoteName = CopyName::Unnamed;

// The request on one line, for a socket serving the remote given.
RemoteCommand parseRemoteCommand(QStringView line, QStringView remote = RemoteName);
