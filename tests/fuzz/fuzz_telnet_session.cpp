// libFuzzer's entry: any bytes, as an RFC 2217 console server might send them to a port.
// Built with -DKALVENTO_FUZZ=ON by clang (README.md, "Fuzzing").

#include "telnet_session_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString fault = telnetSessionFault(QByteArrayView(data, qsizetype(size)));
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "%s\n", fault.toLocal8Bit().constData());
        std::abort();
    }
    return 0;
}
