// libFuzzer's entry: any bytes, as a client might send them to the remote-control socket.
// Built with -DKALVENTO_FUZZ=ON by clang (HACKING.md, "Tests").

#include "remote_request_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString fault = remoteRequestFault(QByteArrayView(data, qsizetype(size)));
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "%s\n", fault.toLocal8Bit().constData());
        std::abort();
    }
    return 0;
}
