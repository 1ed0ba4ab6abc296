#pragma once

#include <QStringView>

// Reads an integer value of the settings file. The whole text must be one of:
//  - decimal: leading spaces, an optional sign, one or more digits, within the signed 32-bit range;
//  - hexadecimal: leading spaces, a prefix "$", "x", "X", "0x" or "0X", then 1 to 8 significant
//    hexadecimal digits, whose 32 bits are taken as signed ("$FFFFFFFF" is -1); no sign allowed.
// Anything else (empty text, a trailing space, a tab, a decimal point, out of range) gives
// defaultValue.
int parseIniInteger(QStringView text, int defaultValue);
