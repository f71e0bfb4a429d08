/*
 * Thin wrappers over AF_UNIX SOCK_SEQPACKET sockets: a server makes a listener on a path and
 * accepts non-blocking clients, a client connects to the same path, and both sides exchange whole
 * messages. Every call that fails returns its failure value through Fail, which records errno in a
 * per-thread slot that LastMessageSocketError reads back. No other state is shared between calls.
 */
#include "platform/MessageSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qel {
namespace {

// Per-thread, so a failure on one thread never overwrites the code another thread is about to
// read.
thread_local int last_error = 0;

// Records error for LastMessageSocketError and returns -1, so callers can write "return
// Fail(errno)".
int Fail(int error) {
  last_error = error;
  return -1;
}

// Rejects an empty path and any path of sun_path's size or longer, so the zeroed address always
// keeps a terminating NUL after the copied bytes.
bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// lstat does not follow links, so a symbolic link that points to a socket does not count and is
// never unlinked.
bool IsSocketFile(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

int LastMessageSocketError() { return last_error; }

// One byte of sun_path is kept for the terminating NUL that FillAddress requires.
std::size_t MaxMessageSocketPath() { return sizeof(sockaddr_un::sun_path) - 1; }

int CreateMessageListener(const std::string& path, bool owner_only, int backlog) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return Fail(ENAMETOOLONG);
  // The listener is non-blocking, so AcceptMessageClient returns -1 with EAGAIN instead of waiting
  // when no client is queued.
  const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) return Fail(errno);
  if (IsSocketFile(path)) ::unlink(path.c_str());  // left by an earlier process of the same id
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(listener);
    return Fail(error);
  }
  // The folder is private to the user, so nobody can connect before the mode is set.
  if ((owner_only && ::chmod(path.c_str(), 0600) != 0) || ::listen(listener, backlog) != 0) {
    // errno is copied before close and unlink, which could change it.
    const int error = errno;
    ::close(listener);
    ::unlink(path.c_str());
    return Fail(error);
  }
  return listener;
}

int AcceptMessageClient(int listener) {
  // No peer address is asked for; accepted clients are close-on-exec and non-blocking like the
  // listener.
  const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  return client >= 0 ? client : Fail(errno);
}

int ConnectMessageSocket(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return Fail(ENAMETOOLONG);
  // Without SOCK_NONBLOCK, so connect and later receives and sends on this descriptor wait.
  const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (socket < 0) return Fail(errno);
  int result;
  do {
    result = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    ::close(socket);
    return Fail(error);
  }
  return socket;
}

long ReceiveMessage(int socket, char* buffer, std::size_t capacity, bool& truncated) {
  iovec part{buffer, capacity};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  ssize_t received;
  do {
    received = ::recvmsg(socket, &message, 0);
  } while (received < 0 && errno == EINTR);
  // A peer that closed gives 0 here, not an error; only a negative count goes through Fail.
  if (received < 0) return Fail(errno);
  // recvmsg sets MSG_TRUNC in msg_flags when the message was longer than the buffer; the extra
  // bytes are dropped.
  truncated = (message.msg_flags & MSG_TRUNC) != 0;
  return static_cast<long>(received);
}

bool SendMessageNow(int socket, const char* data, std::size_t size) {
  ssize_t sent;
  do {
    // MSG_DONTWAIT makes only this send non-blocking, even on a blocking descriptor; MSG_NOSIGNAL
    // turns a closed peer into EPIPE instead of SIGPIPE.
    sent = ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    Fail(errno);
    return false;
  }
  // A short count returns false without calling Fail, so the recorded error stays unchanged.
  return static_cast<std::size_t>(sent) == size;
}

bool SendMessage(int socket, const char* data, std::size_t size) {
  ssize_t sent;
  do {
    sent = ::send(socket, data, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    Fail(errno);
    return false;
  }
  return static_cast<std::size_t>(sent) == size;
}

void CloseMessageSocket(int socket) {
  // Negative values are ignored, so the -1 from a failed create or accept can be passed in
  // directly.
  if (socket >= 0) ::close(socket);
}

void RemoveMessageSocketFile(const std::string& path) {
  if (IsSocketFile(path)) ::unlink(path.c_str());
}

}  // namespace qel
