#pragma once
// The handset's keys by name: one name for each key area, used wherever a key is named (the
// remote-control socket, kalventoctl, the accessible names, the documentation). The names are
// Linux input names where one fits the key's legend.

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

struct HandsetKey {
    int area = 0;                  // the key area it names: CoolButton<area>, 1 to 30
    QStringView name;              // e.g. u"KEY_OK"
    std::optional<quint8> code;    // the key code its frame carries; none for a key that sends nothing
    QStringView legend;            // what the key shows, e.g. u"OK", u"1", u"Power"
};

namespace KeyTable {

// Every key, in key-area order.
std::span<const HandsetKey> keys();

// The key of a key area, 1 to 30.
const HandsetKey &byArea(int area);

// A key named in a request. Either the key or why there is none.
struct Lookup {
    const HandsetKey *key = nullptr;
    QString failure;
};

// Finds the key that text names. It is a key's name (any letter case), or the code a key sends:
// hexadecimal as "0x1D", as bare hexadecimal digits with a letter among them ("1d"), or as the
// 16 digits the key list shows ("000000000000001d"); otherwise decimal ("29"). Only codes that
// some key sends are accepted.
Lookup find(QStringView text);

// Finds a key that sends a frame, as find() does; a key that sends nothing (TV/SAT) is refused.
Lookup findSending(QStringView text);

// The power key (CoolButton30): it switches the device off and puts the program away.
const HandsetKey &powerKey();

// Whether the key may be held down and repeat: every key but the power key, which puts the
// program away and, held, would do so again and again.
bool repeatsWhenHeld(const HandsetKey &key);

// The code as the key list shows it: 16 lower-case hexadecimal digits.
QString listedCode(quint8 code);

} // namespace KeyTable
