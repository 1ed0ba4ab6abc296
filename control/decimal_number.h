#pragma once
// Numbers written in decimal digits alone, as requests, command lines and the program's own
// answers carry them: ASCII digits only, no sign, no space, no other script's digits.

#include <QByteArrayView>
#include <QStringView>

#include <optional>

namespace DecimalNumber {

// Whether the text is one digit or more and nothing else.
bool isDigits(QStringView text);
bool isDigits(QByteArrayView text);

// The number the text writes, within min to max; none for any other text or a number out of
// range, however many digits it has.
std::optional<int> bounded(QStringView text, int min, int max);
std::optional<qint64> bounded(QByteArrayView text, qint64 min, qint64 max);

} // namespace DecimalNumber
