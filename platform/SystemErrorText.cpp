/*
 * Turns a platform error code into message text. A fixed table covers the Winsock-numbered socket
 * codes and the crypto codes, and other small codes are read as errno values and described by
 * strerror_r. Text from either source gets the same "\r\n" ending. ErrnoText gives strerror_r's
 * text bare, for callers that build their own message.
 */
#include "platform/SystemErrorText.h"

#include <cstring>
#include <unordered_map>

#include "platform/PlatformErrors.h"

namespace qel {
namespace {

const std::unordered_map<std::uint32_t, const char*>& KnownTexts() {
  // A function-local static is built on the first call, and the language runs that construction
  // only once even when threads make that call together; later calls only look up.
  static const std::unordered_map<std::uint32_t, const char*> texts = {
      {wsa::kInterrupted, "A blocking socket call was interrupted."},
      {wsa::kAccessDenied, "Access to the socket was denied."},
      {wsa::kInvalidArgument, "An invalid argument was supplied."},
      {wsa::kFault, "A socket call was given a bad address."},
      {wsa::kInProgress, "A blocking socket operation is in progress."},
      {wsa::kAlready, "An operation is already in progress on the socket."},
      {wsa::kMessageSize, "The message was larger than the socket buffer."},
      {wsa::kOperationNotSupported, "The operation is not supported on this socket."},
      {wsa::kNetworkReset, "The connection was dropped because the network was reset."},
      {wsa::kIsConnected, "The socket is already connected."},
      {wsa::kTooManySockets, "Too many open sockets."},
      {wsa::kWouldBlock, "The socket operation could not complete without blocking."},
      {wsa::kNotSocket, "The operation was attempted on something that is not a socket."},
      {wsa::kAddressInUse, "The address is already in use."},
      {wsa::kAddressNotAvailable, "The requested address is not valid in its context."},
      {wsa::kNetworkDown, "The network is down."},
      {wsa::kNetworkUnreachable, "The network cannot be reached."},
      {wsa::kConnectionAborted, "The connection was aborted by the local host."},
      {wsa::kConnectionReset, "The connection was reset by the remote host."},
      {wsa::kNoBuffers, "No buffer space is available for the socket operation."},
      {wsa::kNotConnected, "The socket is not connected."},
      {wsa::kShutdown, "The socket has already been shut down."},
      {wsa::kTimedOut, "The connection attempt timed out without an answer from the host."},
      {wsa::kConnectionRefused, "The connection was refused by the remote host."},
      {wsa::kHostDown, "The remote host is down."},
      {wsa::kHostUnreachable, "The remote host cannot be reached."},
      {wsa::kHostNotFound, "The host name is not known."},
      {wsa::kTryAgain, "The host name could not be resolved now; try again later."},
      {wsa::kNoRecovery, "The name lookup failed and cannot be retried."},
      {wsa::kNoData, "The host name has no address of the requested kind."},
      {win::kMoreData, "More data is available."},
      {nte::kBadKey, "The key is not valid."},
      {nte::kBadLen, "The length is not valid."},
      {nte::kBadData, "The data is not valid."},
      {nte::kBadAlgId, "The algorithm is not valid."},
      {nte::kBadType, "The type is not valid."},
      {nte::kBadKeyState, "The key is not valid for use in its state."},
      {nte::kNoKey, "The key does not exist."},
      {nte::kExists, "The object already exists."},
      {nte::kBadKeyset, "The key container does not exist."},
      {nte::kProviderFailure, "The cryptographic provider failed."},
  };
  return texts;
}

}  // namespace

std::string SystemErrorText(std::uint32_t code) {
  const auto& texts = KnownTexts();
  if (auto it = texts.find(code); it != texts.end()) return std::string(it->second) + "\r\n";
  // A code not in the table goes to strerror_r only when it lies between 1 and 4095. Zero, and
  // anything larger such as an unlisted crypto code, gets no text.
  if (code == 0 || code > 4095) return {};
  char buffer[256];
  // GNU strerror_r: returns the text, which may or may not be in buffer.
  const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
  // glibc describes a number it does not know as "Unknown error" followed by the number, so such
  // text counts as no description: code 4000 gives an empty string.
  if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) return {};
  return std::string(text) + "\r\n";
}

std::string ErrnoText(int error) {
  char buffer[256];
  // GNU strerror_r: returns the text, which may or may not be in buffer.
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace qel
