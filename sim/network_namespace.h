#pragma once

#include <QString>

namespace quorvel::sim {

// True when this process runs in a network namespace made for tests: every interface is the
// loopback one or one end of a veth pair, and there is no default route, so nothing sent from
// here can leave the machine. Only there may the simulator answer on addresses outside
// 127.0.0.0/8. Otherwise `why` says what makes the namespace a real one.
bool isolatedNetworkNamespace(QString* why = nullptr);

} // namespace quorvel::sim
