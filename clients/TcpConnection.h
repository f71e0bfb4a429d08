#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Socket.h"

namespace qel {

class CTcpServer;

// Base class of one accepted connection: the socket, the peer address and the socket
// operations the client protocol is written with. Run and owned by its connection
// thread (CTcpServer), never shared; it does not own its socket, which the
// connection thread closes after the object is gone.
class CTcpConnection {
 public:
  CTcpConnection() = default;
  CTcpConnection(const CTcpConnection&) = delete;
  CTcpConnection& operator=(const CTcpConnection&) = delete;
  virtual ~CTcpConnection() = default;

  // The whole exchange with a client within the connection limit.
  virtual void Serve() = 0;
  // The whole exchange with a client that came when a limit was reached: runs on the
  // server's accept thread, so it only sends (with a short send time-out), never waits
  // for the client.
  virtual void Refuse() = 0;

  // Hands the object its socket, peer and owning server (which may be none);
  // connection_number is unique to the connection for the life of the process.
  void Attach(SocketHandle socket, const SocketAddress& peer, CTcpServer* server,
              std::uint64_t connection_number);

  // One send of the text's bytes; the count sent or -1.
  [[nodiscard]] int SendText(const std::string& text);
  // With timeout_seconds above 0, 0 when nothing became readable in time; otherwise one
  // receive of up to capacity bytes: the count, 0 when the peer closed, -1 on error.
  [[nodiscard]] int Receive(char* buffer, std::size_t capacity, int timeout_seconds);
  // 0 when the socket is readable within the time; 1 on time-out or error.
  [[nodiscard]] int WaitForRead(int seconds, int microseconds);
  [[nodiscard]] bool SetReceiveTimeout(int milliseconds);
  [[nodiscard]] bool SetSendTimeout(int milliseconds);
  // The peer's IPv4 address in dotted-decimal text.
  std::string GetPeerAddressText() const;
  // Probes without reading: 1 connected, 0 lost (reset, or closed by the peer).
  int IsConnected();
  // Shuts the socket down in both directions: the client sees the end, and nothing more
  // goes either way. The connection thread still closes it.
  void ShutDown();

  // The owning server's counts (see CTcpServer): the client proved itself, so the
  // connection takes an established place (false when none is left; true without a
  // server); the client has gone, so it holds a place no longer.
  [[nodiscard]] bool EstablishWithServer();
  void ReleaseServerPlace();

  CTcpServer* GetServer() const { return server_; }
  std::uint64_t GetConnectionNumber() const { return connection_number_; }
  SocketHandle GetSocket() const { return socket_; }

 private:
  SocketHandle socket_ = kInvalidSocket;
  SocketAddress peer_;
  CTcpServer* server_ = nullptr;
  std::uint64_t connection_number_ = 0;
};

}  // namespace qel
