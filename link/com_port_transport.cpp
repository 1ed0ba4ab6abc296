/*
 * Chooses the transport each time a port opens: names NetworkDeviceAddress accepts as network
 * names get a NetworkPortWorker, all others a ComPortWorker.
 */
#include "link/com_port_transport.h"

#include "link/com_port_worker.h"
#include "link/network_device_address.h"
#include "link/network_port_worker.h"

std::unique_ptr<ComPortTransport> makeComPortTransport(const QString &deviceName, TComPort *owner,
                                                       ComPortEvents events)
{
    if (NetworkDeviceAddress::isNetworkName(deviceName))
        return std::make_unique<NetworkPortWorker>(owner, std::move(events));
    return std::make_unique<ComPortWorker>(owner, std::move(events));
}
