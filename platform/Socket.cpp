/*
 * Wraps the POSIX socket calls for IPv4 TCP behind Winsock-style results. Each function returns
 * its failure value and leaves a Winsock-numbered code in a per-thread slot that LastSocketError
 * reads. Most failures go through Fail, which captures errno, maps it with SocketErrorFromErrno
 * and turns EAGAIN on a blocking socket into a time-out; a few paths set the code directly because
 * errno alone would give the wrong number. SocketAddress stays in host byte order and is converted
 * only at each call by ToSockaddr and FromSockaddr. A non-blocking connect runs StartConnect and
 * then WaitConnected, and each wait function makes one poll call that can also watch a wake
 * descriptor.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PlatformErrors.h"
#include "platform/SocketErrors.h"

namespace qel {
namespace {

// One slot per thread, so an error recorded by one thread's call never overwrites what another
// thread is about to read. Successful calls do not clear it: it keeps its value until the next
// failure on that thread.
thread_local std::uint32_t t_last_error = 0;

// Records errno as the last error; EAGAIN on a blocking socket is the end of its
// SO_RCVTIMEO/SO_SNDTIMEO wait, which Winsock reports as a time-out.
template <typename Result>
Result Fail(Result result, SocketHandle socket = kInvalidSocket) {
  // errno is copied first because IsNonBlocking below calls fcntl, which may change errno before
  // the mapping reads it.
  const int error = errno;
  // Only calls that pass their socket get the time-out reading; without one, EAGAIN maps to
  // kWouldBlock. A failed flag query counts as blocking.
  const bool timed_out =
      (error == EAGAIN || error == EWOULDBLOCK) && socket != kInvalidSocket && !IsNonBlocking(socket);
  t_last_error = timed_out ? wsa::kTimedOut : SocketErrorFromErrno(error);
  return result;
}

sockaddr_in ToSockaddr(const SocketAddress& address) {
  sockaddr_in native{};
  native.sin_family = AF_INET;
  native.sin_port = htons(address.port);
  native.sin_addr.s_addr = htonl(address.ipv4);
  return native;
}

SocketAddress FromSockaddr(const sockaddr_in& native) {
  return SocketAddress{ntohl(native.sin_addr.s_addr), ntohs(native.sin_port)};
}

// Converts milliseconds to a timeval: 2500 becomes 2 seconds and 500000 microseconds. Fail gets no
// socket here, so no time-out translation applies.
[[nodiscard]] bool SetTimeout(SocketHandle socket, int option, int milliseconds) {
  timeval value{};
  value.tv_sec = milliseconds / 1000;
  value.tv_usec = (milliseconds % 1000) * 1000;
  return setsockopt(socket, SOL_SOCKET, option, &value, sizeof value) == 0 || Fail(false);
}

}  // namespace

std::uint32_t LastSocketError() { return t_last_error; }

SocketHandle CreateStreamSocket() {
  // SOCK_CLOEXEC keeps the descriptor out of programs started by exec.
  const SocketHandle socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return socket >= 0 ? socket : Fail(kInvalidSocket);
}

bool SetReuseAddress(SocketHandle socket) {
  const int on = 1;
  return setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 || Fail(false);
}

bool BindSocket(SocketHandle socket, const SocketAddress& address) {
  const sockaddr_in native = ToSockaddr(address);
  return bind(socket, reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0 || Fail(false);
}

const int kMaxListenBacklog = SOMAXCONN;

bool ListenOnSocket(SocketHandle socket, int backlog) { return listen(socket, backlog) == 0 || Fail(false); }

bool GetLocalAddress(SocketHandle socket, SocketAddress& address) {
  sockaddr_in native{};
  socklen_t length = sizeof native;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&native), &length) != 0) return Fail(false);
  address = FromSockaddr(native);
  return true;
}

SocketHandle AcceptConnection(SocketHandle listener, SocketAddress& peer) {
  sockaddr_in native{};
  socklen_t length = sizeof native;
  const SocketHandle socket = accept4(listener, reinterpret_cast<sockaddr*>(&native), &length, SOCK_CLOEXEC);
  // The peer address is copied out only on success; on failure peer keeps whatever the caller
  // passed in.
  if (socket < 0) return Fail(kInvalidSocket);
  // Every write is a whole protocol frame: send it at once rather than wait for the
  // peer's delayed acknowledgement of the one before (Nagle).
  const int on = 1;
  // The result is not checked; if the option cannot be set, the connection still works with
  // Nagle's algorithm left on.
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  peer = FromSockaddr(native);
  return socket;
}

bool ConnectSocket(SocketHandle socket, const SocketAddress& address) {
  const sockaddr_in native = ToSockaddr(address);
  return connect(socket, reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0 ||
         Fail(false, socket);
}

int SendBytes(SocketHandle socket, const char* data, std::size_t size) {
  // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE failure, mapped to a connection
  // reset, instead of a SIGPIPE that would end the process. The count may be less than size, and
  // nothing here sends the rest.
  const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
  return sent >= 0 ? static_cast<int>(sent) : Fail(-1, socket);
}

int ReceiveBytes(SocketHandle socket, char* buffer, std::size_t capacity) {
  const ssize_t received = recv(socket, buffer, capacity, 0);
  return received >= 0 ? static_cast<int>(received) : Fail(-1, socket);
}

int PeekByteNonBlocking(SocketHandle socket) {
  char byte = 0;
  // MSG_DONTWAIT makes this one call non-blocking whatever the socket's mode, and MSG_PEEK leaves
  // the byte queued for the next ReceiveBytes.
  const ssize_t received = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (received >= 0) return static_cast<int>(received);
  // Set directly rather than through Fail: with MSG_DONTWAIT an EAGAIN only means nothing is
  // waiting, but Fail would call it a time-out on a blocking socket. Here it stays kWouldBlock.
  t_last_error = SocketErrorFromErrno(errno);
  return -1;
}

int WaitReadable(SocketHandle socket, int timeout_ms) {
  pollfd entry{socket, POLLIN, 0};
  // A negative timeout_ms waits without limit, as poll does; only the two SocketWait functions
  // below clamp it to 0.
  const int ready = poll(&entry, 1, timeout_ms);
  if (ready < 0) return Fail(-1);
  // POLLNVAL means the descriptor is not open, yet poll itself succeeds, so errno says nothing and
  // the code is set by hand. POLLERR or POLLHUP alone still count as readable, leaving the
  // following read to report the condition.
  if (ready > 0 && (entry.revents & POLLNVAL) != 0) {
    t_last_error = wsa::kNotSocket;
    return -1;
  }
  return ready > 0 ? 1 : 0;
}

SocketWait WaitReadableOrWoken(SocketHandle socket, int timeout_ms, int wake_descriptor) {
  pollfd entries[2] = {{socket, POLLIN, 0}, {wake_descriptor, POLLIN, 0}};
  const nfds_t count = wake_descriptor >= 0 ? 2 : 1;
  // A negative timeout is clamped to 0, so this never waits without limit.
  const int ready = poll(entries, count, timeout_ms < 0 ? 0 : timeout_ms);
  if (ready < 0) return Fail(SocketWait::kError);
  if (ready == 0) return SocketWait::kTimedOut;
  if ((entries[0].revents & POLLNVAL) != 0) {
    t_last_error = wsa::kNotSocket;
    return SocketWait::kError;
  }
  // The socket is checked before the wake descriptor, so when both are ready the socket wins.
  // kWoken is reached only when poll reported something and the socket shows none of POLLIN,
  // POLLERR, POLLHUP or POLLNVAL.
  if ((entries[0].revents & POLLIN) != 0) return SocketWait::kReady;
  if ((entries[0].revents & (POLLERR | POLLHUP)) != 0) return SocketWait::kFailed;
  return SocketWait::kWoken;
}

SocketWait WaitConnected(SocketHandle socket, int timeout_ms, int wake_descriptor) {
  pollfd entries[2] = {{socket, POLLOUT, 0}, {wake_descriptor, POLLIN, 0}};
  const nfds_t count = wake_descriptor >= 0 ? 2 : 1;
  const int ready = poll(entries, count, timeout_ms < 0 ? 0 : timeout_ms);
  if (ready < 0) return Fail(SocketWait::kError);
  if (ready == 0) return SocketWait::kTimedOut;
  const pollfd& entry = entries[0];
  if ((entry.revents & POLLNVAL) != 0) {
    t_last_error = wsa::kNotSocket;
    return SocketWait::kError;
  }
  // Poll counted a ready descriptor but the socket has no events, so only the wake descriptor
  // fired.
  if (entry.revents == 0) return SocketWait::kWoken;
  int pending = 0;
  socklen_t length = sizeof pending;
  // SO_ERROR holds the outcome of the non-blocking connect; POLLOUT alone does not say whether it
  // succeeded.
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) return Fail(SocketWait::kError);
  if (pending != 0 || (entry.revents & (POLLERR | POLLHUP)) != 0) {
    // An error or hang-up flag with SO_ERROR at 0 is recorded as ECONNREFUSED, mapped to
    // kConnectionRefused, so kFailed always leaves a reason.
    t_last_error = SocketErrorFromErrno(pending != 0 ? pending : ECONNREFUSED);
    return SocketWait::kFailed;
  }
  return SocketWait::kReady;
}

int StartConnect(SocketHandle socket, const SocketAddress& address) {
  const sockaddr_in native = ToSockaddr(address);
  if (connect(socket, reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0) return 1;
  if (errno == EINPROGRESS) {
    // EINPROGRESS is recorded as kWouldBlock, the code the 0 result stands for, not the
    // kInProgress that SocketErrorFromErrno would give. Any other failure goes through Fail
    // without the socket.
    t_last_error = wsa::kWouldBlock;
    return 0;
  }
  return Fail(-1);
}

int BytesAvailable(SocketHandle socket) {
  int count = 0;
  // FIONREAD gives the bytes queued for reading; 0 does not tell an empty queue from a closed
  // peer.
  if (ioctl(socket, FIONREAD, &count) != 0) return Fail(-1);
  return count;
}

bool ResolveIpv4(const std::string& name, std::uint32_t& ipv4) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // A dotted address in name is parsed without a lookup; the hints restrict results to IPv4 stream
  // addresses.
  const int result = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (result != 0 || found == nullptr) {
    // Resolver codes are not errno values, so each is mapped by hand. Only EAI_SYSTEM defers to
    // errno, and any unlisted code, such as EAI_NONAME, reads as host not found.
    switch (result) {
      case EAI_AGAIN:
        t_last_error = wsa::kTryAgain;
        break;
      case EAI_FAIL:
        t_last_error = wsa::kNoRecovery;
        break;
      case EAI_NODATA:
      case EAI_ADDRFAMILY:
        t_last_error = wsa::kNoData;
        break;
      case EAI_SYSTEM:
        t_last_error = SocketErrorFromErrno(errno);
        break;
      case EAI_MEMORY:
        t_last_error = wsa::kNoBuffers;
        break;
      default:
        t_last_error = wsa::kHostNotFound;
        break;
    }
    // Covers a zero result with an empty list as well as a failure that still filled found.
    if (found != nullptr) freeaddrinfo(found);
    return false;
  }
  // Only the first entry is used; with AF_INET in the hints, its ai_addr is a sockaddr_in.
  ipv4 = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(found);
  return true;
}

bool SetReceiveTimeout(SocketHandle socket, int milliseconds) {
  return SetTimeout(socket, SO_RCVTIMEO, milliseconds);
}

bool SetSendTimeout(SocketHandle socket, int milliseconds) {
  return SetTimeout(socket, SO_SNDTIMEO, milliseconds);
}

bool SetNonBlocking(SocketHandle socket, bool non_blocking) {
  const int flags = fcntl(socket, F_GETFL);
  if (flags < 0) return Fail(false);
  // Read-modify-write keeps the other status flags the descriptor already has.
  const int wanted = non_blocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(socket, F_SETFL, wanted) == 0 || Fail(false);
}

bool IsNonBlocking(SocketHandle socket) {
  const int flags = fcntl(socket, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

bool SetLinger(SocketHandle socket, bool on, int seconds) {
  linger value{on ? 1 : 0, seconds};
  return setsockopt(socket, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 || Fail(false);
}

void ShutdownSocket(SocketHandle socket) { shutdown(socket, SHUT_RDWR); }

void CloseSocket(SocketHandle socket) { close(socket); }

bool IsIpAddressLiteral(const std::string& name) {
  unsigned char address[sizeof(in6_addr)];
  // The buffer is sized for an in6_addr so that either parse fits; the parsed bytes are thrown
  // away.
  return inet_pton(AF_INET, name.c_str(), address) == 1 || inet_pton(AF_INET6, name.c_str(), address) == 1;
}

std::string Ipv4ToText(std::uint32_t ipv4) {
  return std::to_string((ipv4 >> 24) & 0xFF) + "." + std::to_string((ipv4 >> 16) & 0xFF) + "." +
         std::to_string((ipv4 >> 8) & 0xFF) + "." + std::to_string(ipv4 & 0xFF);
}

}  // namespace qel
