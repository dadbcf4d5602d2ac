#pragma once
// Ports on the loopback address for the outside programs that tests run as peers.

#include <sys/types.h>

#include <chrono>

namespace quillon::testing {

// A TCP port on 127.0.0.1 that nothing used a moment ago; 0 when none could be had.
int FreeLoopbackPort();

// Whether something accepts TCP connections on 127.0.0.1 at the port.
bool AcceptsOnLoopback(int port);

// Waits until the program started as pid accepts connections at the port. False when the time
// runs out or the program ends first; then pid is -1 when it has ended (and was reaped).
bool AwaitLoopbackListener(pid_t& pid, int port, std::chrono::milliseconds limit);

}  // namespace quillon::testing
