// The simulated module's command handling: any stream of datagrams is handled without fault,
// and the EEPROM words change only while writes are enabled.
#include "sim/simulated_module.h"

#include <cstdint>
#include <cstdlib>

using namespace quorvel::sim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimulatedModule module(0, QHostAddress(QStringLiteral("127.0.0.2")), defaultModuleWords(0), 0);
    const QHostAddress peer(QStringLiteral("127.0.0.1"));
    // The input is a run of datagrams, each a length byte and that many bytes; the top bit of
    // the length says the datagram came by broadcast.
    size_t at = 0;
    qint64 clock = 0;
    while (at < size) {
        const uint8_t head = data[at++];
        const size_t length = std::min<size_t>(head & 0x7F, size - at);
        Arrival arrival;
        arrival.bytes = QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(length));
        arrival.sender = peer;
        arrival.senderPort = 50000;
        arrival.viaBroadcast = (head & 0x80) != 0;
        arrival.atMs = clock++;
        at += length;
        const bool enabled = module.writeEnabled();
        const ModuleWords before = module.words();
        module.receive(arrival, false);
        if (module.words() != before && !enabled)
            std::abort();
    }
    return 0;
}
