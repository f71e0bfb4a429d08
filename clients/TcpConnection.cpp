/*
 * Carries out each socket operation of a connection through the platform socket helpers, on the
 * socket Attach stored. IsConnected pairs a zero-wait readability poll with a non-blocking
 * one-byte peek to tell a live connection from a lost one.
 */
#include "clients/TcpConnection.h"

#include "platform/PlatformErrors.h"
#include "platform/SocketErrors.h"

namespace qel {
void CTcpConnection::Attach(SocketHandle socket, const SocketAddress& peer, CTcpServer* server,
                            std::uint64_t connection_number) {
  socket_ = socket;
  peer_ = peer;
  server_ = server;
  connection_number_ = connection_number;
}

int CTcpConnection::SendText(const std::string& text) { return SendBytes(socket_, text.data(), text.size()); }

int CTcpConnection::Receive(char* buffer, std::size_t capacity, int timeout_seconds) {
  if (timeout_seconds > 0) {
    const int ready = WaitReadable(socket_, timeout_seconds * 1000);
    // A time-out (0) or error (negative) returns before any receive is tried.
    if (ready <= 0) return ready;
  }
  return ReceiveBytes(socket_, buffer, capacity);
}

int CTcpConnection::WaitForRead(int seconds, int microseconds) {
  // Microseconds round up to whole milliseconds: 0 seconds and 1500 microseconds give 2 ms.
  const int timeout_ms = seconds * 1000 + (microseconds + 999) / 1000;
  return WaitReadable(socket_, timeout_ms) == 1 ? 0 : 1;
}

bool CTcpConnection::SetReceiveTimeout(int milliseconds) {
  return qel::SetReceiveTimeout(socket_, milliseconds);
}

bool CTcpConnection::SetSendTimeout(int milliseconds) { return qel::SetSendTimeout(socket_, milliseconds); }

std::string CTcpConnection::GetPeerAddressText() const { return Ipv4ToText(peer_.ipv4); }

int CTcpConnection::IsConnected() {
  const int readable = WaitReadable(socket_, 0);
  // A bad descriptor or a downed network counts as lost at once, without peeking.
  if (readable < 0 && (LastSocketError() == wsa::kNotSocket || LastSocketError() == wsa::kNetworkDown)) {
    return 0;
  }
  // The peek never blocks and never changes the socket's mode.
  const int peeked = PeekByteNonBlocking(socket_);
  if (peeked > 0) return 1;
  if (peeked < 0) {
    const std::uint32_t error = LastSocketError();
    if (IsLostConnectionError(error)) return 0;
    if (error != wsa::kWouldBlock) return 1;
  }
  // No byte peeked while readable is taken as the peer's close; not readable means idle but
  // connected.
  return readable == 1 ? 0 : 1;
}

}  // namespace qel
