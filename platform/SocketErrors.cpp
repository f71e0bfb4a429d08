/*
 * Translates errno values from socket calls into Winsock numbers and classifies those numbers for
 * callers. SocketErrorFromErrno produces the per-thread last error, and IsLostConnectionError and
 * AcceptRetryFor take that translated code. This is why AcceptRetryFor also lists raw errno values
 * that pass through unmapped.
 */
#include "platform/SocketErrors.h"

#include <cerrno>

#include "platform/PlatformErrors.h"

namespace qel {

std::uint32_t SocketErrorFromErrno(int error) {
  switch (error) {
    case EINTR:
      return wsa::kInterrupted;
    case EACCES:
    case EPERM:
      return wsa::kAccessDenied;
    case EFAULT:
      return wsa::kFault;
    case EINVAL:
      return wsa::kInvalidArgument;
    case EMFILE:
    case ENFILE:
      return wsa::kTooManySockets;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this one case covers both; a second
    // label for it would not compile.
    case EAGAIN:
      return wsa::kWouldBlock;
    case EINPROGRESS:
      return wsa::kInProgress;
    case EALREADY:
      return wsa::kAlready;
    case EBADF:
    case ENOTSOCK:
      return wsa::kNotSocket;
    case EMSGSIZE:
      return wsa::kMessageSize;
    case EOPNOTSUPP:
      return wsa::kOperationNotSupported;
    case EADDRINUSE:
      return wsa::kAddressInUse;
    case EADDRNOTAVAIL:
      return wsa::kAddressNotAvailable;
    case ENETDOWN:
      return wsa::kNetworkDown;
    case ENETUNREACH:
      return wsa::kNetworkUnreachable;
    case ENETRESET:
      return wsa::kNetworkReset;
    case ECONNABORTED:
      return wsa::kConnectionAborted;
    case ECONNRESET:
    // EPIPE comes from sending on a connection the peer has closed, and it is reported the same as
    // a reset.
    case EPIPE:
      return wsa::kConnectionReset;
    case ENOBUFS:
    case ENOMEM:
      return wsa::kNoBuffers;
    case EISCONN:
      return wsa::kIsConnected;
    case ENOTCONN:
      return wsa::kNotConnected;
    case ESHUTDOWN:
      return wsa::kShutdown;
    case ETIMEDOUT:
      return wsa::kTimedOut;
    case ECONNREFUSED:
      return wsa::kConnectionRefused;
    case EHOSTDOWN:
      return wsa::kHostDown;
    case EHOSTUNREACH:
      return wsa::kHostUnreachable;
    default:
      // Unmapped values keep their errno number, so callers can still tell them apart.
      return static_cast<std::uint32_t>(error);
  }
}

bool IsLostConnectionError(std::uint32_t error) {
  // kWouldBlock and kNotConnected are not in the list, so a peek that finds nothing waiting, or a
  // socket that is not connected, is not taken for a lost connection.
  switch (error) {
    case wsa::kInterrupted:
    case wsa::kFault:
    case wsa::kInvalidArgument:
    case wsa::kNotSocket:
    case wsa::kMessageSize:
    case wsa::kOperationNotSupported:
    case wsa::kNetworkDown:
    case wsa::kNetworkReset:
    case wsa::kConnectionAborted:
    case wsa::kConnectionReset:
    case wsa::kIsConnected:
    case wsa::kShutdown:
    case wsa::kTimedOut:
      return true;
    default:
      return false;
  }
}

AcceptRetry AcceptRetryFor(std::uint32_t error) {
  switch (error) {
    case wsa::kTooManySockets:
    case wsa::kNoBuffers:
      return AcceptRetry::kRetryAfterPause;
    // Interrupted calls, and network errors that belong to the one pending connection
    // (Linux hands them to accept; they do not concern the listener).
    case wsa::kInterrupted:
    case wsa::kWouldBlock:
    case wsa::kConnectionAborted:
    case wsa::kConnectionReset:
    case wsa::kNetworkDown:
    case wsa::kNetworkUnreachable:
    case wsa::kHostDown:
    case wsa::kHostUnreachable:
    case wsa::kOperationNotSupported:
    // These have no Winsock number and pass through SocketErrorFromErrno unchanged, so they are
    // matched as raw errno values.
    case static_cast<std::uint32_t>(EPROTO):
    case static_cast<std::uint32_t>(ENOPROTOOPT):
    case static_cast<std::uint32_t>(ENONET):
      return AcceptRetry::kRetryNow;
    default:
      // Anything unlisted ends the accept loop, including kNotSocket for a closed listener and
      // kInvalidArgument for a socket that is not listening.
      return AcceptRetry::kStop;
  }
}

}  // namespace qel
