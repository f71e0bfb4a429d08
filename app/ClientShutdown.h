#pragma once

#include <chrono>

#include "clients/TcpServer.h"

namespace qel {

// How long the end of a shut-down waits for the point-of-sale clients.
struct ClientStopWaits {
  // Once no client is left, new arrivals are watched for this long.
  std::chrono::milliseconds watch{5000};
  // The whole wait gives up after this long and cuts what is left: a connection ends
  // within a second of the shutting-down flag unless its client takes no answers.
  std::chrono::milliseconds limit{10000};
};

// The clients' part of stopping the interfaces, on a server whose accepting has stopped:
// sets its shutting-down flag, waits until no connection is left, then keeps watching for
// waits.watch and waits again whenever a connection shows up. When the connections are
// still there after waits.limit, it logs that it gave up and shuts their sockets down, so
// that deleting the server afterwards does not wait on a client. True when the clients
// ended by themselves. On the thread that stops the interfaces.
[[nodiscard]] bool EndClientConnections(CTcpServer& server, const ClientStopWaits& waits = {});

}  // namespace qel
