#pragma once
// What the tests of the port component share: the failure an operation ends with, and a write
// that holds every byte value.

#include "link/com_port_error.h"

#include <QByteArray>

#include <optional>

// The EComPort that operation throws; none when it returns.
template <typename Operation>
std::optional<EComPort> failureOf(Operation &&operation)
{
    try {
        operation();
    } catch (const EComPort &failure) {
        return failure;
    }
    return std::nullopt;
}

// The bytes 0 to 255 in order.
inline QByteArray allByteValues()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}
