// kalventoctl: works a running Kalvento from the command line through its remote-control socket
// (see packaging/kalventoctl.1). Qt Core only: it needs no display.

#include "tools/kalventoctl/kalventoctl.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    const QCoreApplication application(argc, argv);
    return Kalventoctl().run(QCoreApplication::arguments());
}
