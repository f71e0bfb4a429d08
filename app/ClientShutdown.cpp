/*
 * Ends the point-of-sale connections at shut-down. It flags the server, waits for the count to
 * reach zero, and watches for late arrivals. Whatever remains when the overall limit passes is
 * cut.
 */
#include "app/ClientShutdown.h"

#include "foundation/Logger.h"

namespace qel {
namespace {

bool NoConnection(int count) { return count == 0; }
bool AnyConnection(int count) { return count > 0; }

}  // namespace

bool EndClientConnections(CTcpServer& server, const ClientStopWaits& waits) {
  using Clock = std::chrono::steady_clock;
  server.SetShuttingDown();
  // Computed once, so every wait below shares the same overall limit.
  const Clock::time_point give_up = Clock::now() + waits.limit;
  bool ended = server.WaitForConnectionCount(NoConnection, give_up);
  if (ended) {
    const Clock::time_point watch_end = Clock::now() + waits.watch;
    // watch_end is fixed, so arrivals never lengthen the watch. Each arrival starts a new wait for
    // zero, still bounded by give_up.
    while (ended && server.WaitForConnectionCount(AnyConnection, watch_end)) {
      ended = server.WaitForConnectionCount(NoConnection, give_up);
    }
  }
  if (ended) return true;
  Log(GetLogger(), "Clients still connected after %lld ms: their connections are closed.",
      static_cast<long long>(waits.limit.count()));
  server.CutConnections();
  return false;
}

}  // namespace qel
