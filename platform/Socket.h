#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qel {

// IPv4 TCP sockets over POSIX, in place of Winsock. Every failing call returns its
// failure value and leaves the error, as a Winsock number (10054 for a reset, 10060
// for a time-out, ...; other errno values pass through), in a per-thread last error
// read with LastSocketError(). Sends never raise SIGPIPE. The functions are
// stateless and thread-safe; a socket handle belongs to whoever created it.
using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;

// An IPv4 address and port, both in host byte order.
struct SocketAddress {
  std::uint32_t ipv4 = 0;
  std::uint16_t port = 0;
};

inline constexpr std::uint32_t kAnyAddress = 0;                // INADDR_ANY
inline constexpr std::uint32_t kLoopbackAddress = 0x7F000001;  // 127.0.0.1

// The last socket error of the calling thread (0 when none was recorded).
std::uint32_t LastSocketError();

// A new IPv4 stream socket, or kInvalidSocket.
[[nodiscard]] SocketHandle CreateStreamSocket();
// SO_REUSEADDR, so a listener can be restarted while old connections sit in TIME_WAIT.
[[nodiscard]] bool SetReuseAddress(SocketHandle socket);
[[nodiscard]] bool BindSocket(SocketHandle socket, const SocketAddress& address);
[[nodiscard]] bool ListenOnSocket(SocketHandle socket, int backlog);
// The largest listen backlog the system takes (SOMAXCONN; the kernel may cap it lower).
extern const int kMaxListenBacklog;
// The local address the socket is bound to (the real port after binding port 0).
[[nodiscard]] bool GetLocalAddress(SocketHandle socket, SocketAddress& address);
// Blocks until a connection arrives; kInvalidSocket on failure. The accepted socket sends
// each write at once (TCP_NODELAY).
[[nodiscard]] SocketHandle AcceptConnection(SocketHandle listener, SocketAddress& peer);
[[nodiscard]] bool ConnectSocket(SocketHandle socket, const SocketAddress& address);

// One send of the bytes; the count sent or -1.
[[nodiscard]] int SendBytes(SocketHandle socket, const char* data, std::size_t size);
// One recv of up to capacity bytes; the count, 0 when the peer closed, or -1.
[[nodiscard]] int ReceiveBytes(SocketHandle socket, char* buffer, std::size_t capacity);
// Peeks one byte without blocking and without consuming it: 1 a byte is there,
// 0 the peer closed, -1 an error (kWouldBlock when nothing is waiting).
[[nodiscard]] int PeekByteNonBlocking(SocketHandle socket);

// Waits up to timeout_ms (0: no wait) for the socket to become readable (data, end
// of stream or an error condition): 1 readable, 0 time-out, -1 error.
[[nodiscard]] int WaitReadable(SocketHandle socket, int timeout_ms);

// What a wait on one socket saw first.
enum class SocketWait {
  kReady,     // readable (data, end of stream) or, for a connect, connected
  kFailed,    // the socket reports an error condition (a refused connect, a reset)
  kWoken,     // the wake-up descriptor became readable
  kTimedOut,  // nothing within the time
  kError,     // the wait itself failed (the last socket error tells why)
};

// Waits up to timeout_ms (0: no wait) for the socket to become readable, or for
// wake_descriptor (-1: none) to become readable; a socket and a wake-up ready together
// answer kReady. One poll call: no busy waiting.
[[nodiscard]] SocketWait WaitReadableOrWoken(SocketHandle socket, int timeout_ms, int wake_descriptor);
// Waits up to timeout_ms for a non-blocking connect to finish, or for wake_descriptor
// (-1: none) to become readable: kReady connected, kFailed refused or unreachable (the
// last socket error holds the reason), kWoken woken first. One poll call.
[[nodiscard]] SocketWait WaitConnected(SocketHandle socket, int timeout_ms, int wake_descriptor);

// Starts a connect: 1 connected at once, 0 under way on a non-blocking socket (the
// original platform's WSAEWOULDBLOCK), -1 failed (the last socket error tells why).
[[nodiscard]] int StartConnect(SocketHandle socket, const SocketAddress& address);

// The count of bytes that can be read at once, or -1 when the query failed.
[[nodiscard]] int BytesAvailable(SocketHandle socket);

// The first IPv4 address of a host name or dotted address (host byte order). False with
// the last socket error set to a resolver error (11001 host not found, 11002 try again,
// 11003 no recovery, 11004 no IPv4 address) when it does not resolve.
[[nodiscard]] bool ResolveIpv4(const std::string& name, std::uint32_t& ipv4);

[[nodiscard]] bool SetReceiveTimeout(SocketHandle socket, int milliseconds);
[[nodiscard]] bool SetSendTimeout(SocketHandle socket, int milliseconds);
[[nodiscard]] bool SetNonBlocking(SocketHandle socket, bool non_blocking);
bool IsNonBlocking(SocketHandle socket);
// SO_LINGER: on with 0 seconds makes the close reset the connection.
[[nodiscard]] bool SetLinger(SocketHandle socket, bool on, int seconds);

// shutdown in both directions; errors are ignored.
void ShutdownSocket(SocketHandle socket);
void CloseSocket(SocketHandle socket);

// True when name is an IPv4 or IPv6 address literal rather than a host name.
bool IsIpAddressLiteral(const std::string& name);

// Dotted-decimal text of an IPv4 address in host byte order.
std::string Ipv4ToText(std::uint32_t ipv4);

}  // namespace qel
