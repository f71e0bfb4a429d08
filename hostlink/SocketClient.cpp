/*
 * Connects, receives and sends for CSocketClient over a TCP socket, recording each failure as a
 * code and text through SetError. A connect creates the socket, makes it non-blocking, starts the
 * connect and then polls in slices until it is ready, fails, the host link stops or the deadline
 * passes. A connect that succeeds puts the socket back into blocking mode, and failures while
 * connecting close the socket again. Receives take bytes already waiting at once; otherwise they
 * poll for readability in slices that also watch g_hostShutdownEvent.
 */
#include "hostlink/SocketClient.h"

#include <algorithm>

#include "foundation/TextHelpers.h"
#include "hostlink/HostEvents.h"
#include "platform/PlatformErrors.h"
#include "platform/SocketErrors.h"

namespace qel {
namespace {

// Codes for failures that carry no socket error of their own; they are stored as they stand and
// reported by the layers above.
constexpr int kSocketCreationFailed = 3005;
constexpr int kConnectFailed = 3006;
constexpr int kSendFailed = 3003;
// Without a descriptor for the shutdown event a wait looks at it this often.
constexpr int kShutdownLookMs = 10;

// How long one poll may wait before the deadline: all of it when the shutdown event wakes
// the poll (wake >= 0), else short slices so that the event is looked at often.
int WaitSliceMs(const Deadline& deadline, int wake) {
  // Example: with no shutdown descriptor (wake -1) and 250 ms left the slice is 10 ms; with a
  // descriptor it is the whole 250 ms.
  const int remaining = deadline.RemainingMs();
  return wake >= 0 ? remaining : std::min(remaining, kShutdownLookMs);
}

}  // namespace

CSocketClient::CSocketClient() = default;

// Closing here means a client that goes out of scope never keeps its socket open.
CSocketClient::~CSocketClient() { Close(); }

void CSocketClient::SetError(int code, std::string text) {
  error_code_ = code;
  error_text_ = std::move(text);
}

bool CSocketClient::ConnectToServerByHostName(const std::string& host_name, int port, int timeout_ms) {
  std::uint32_t address = 0;
  if (!ResolveIpv4(host_name, address)) {
    // The resolver failure is reported with the socket layer's last error as both the code and
    // part of the text.
    const int error = static_cast<int>(LastSocketError());
    SetError(error, FormatText("DNS Lookup of '%s' Failed with Error %d.", host_name.c_str(), error));
    return false;
  }
  return ConnectWithTimeout(address, port, timeout_ms);
}

bool CSocketClient::ConnectWithTimeout(std::uint32_t ipv4, int port, int timeout_ms) {
  peer_ = SocketAddress{ipv4, static_cast<std::uint16_t>(port)};
  socket_ = CreateStreamSocket();
  if (socket_ == kInvalidSocket) {
    SetError(kSocketCreationFailed, "Socket Creation Failed");
    return false;
  }
  // Non-blocking mode lets StartConnect return at once, so that the loop below can bound the wait;
  // without it a connect could block past its time-out.
  if (!SetNonBlocking()) {
    const int error = static_cast<int>(LastSocketError());
    SetError(error, FormatText("Socket ioctl (No Block) Failed with Error %d", error));
    (void)Close();  // always true
    return false;
  }
  const int started = StartConnect(socket_, peer_);
  // 1 means connected at once, so there is nothing to wait for; below 0 the start failed; any
  // other value means under way, handled by the loop.
  if (started == 1) return SetBlocking();
  if (started < 0) {
    const int error = static_cast<int>(LastSocketError());
    SetError(error, FormatText("Got %d [0X%x] trying to Connect - Expected WSAEWOULDBLOCK", error,
                               static_cast<unsigned>(error)));
    (void)Close();  // always true
    return false;
  }
  // The deadline is fixed once, so the repeated short slices below cannot stretch the total wait
  // beyond timeout_ms.
  const Deadline deadline = Deadline::In(timeout_ms);
  const int wake = g_hostShutdownEvent.Descriptor();
  for (;;) {
    const SocketWait wait = WaitConnected(socket_, WaitSliceMs(deadline, wake), wake);
    if (wait == SocketWait::kReady) return SetBlocking();
    if (wait == SocketWait::kError) {
      const int error = static_cast<int>(LastSocketError());
      SetError(error, FormatText("Socket Error Trying to Connect Error %d", error));
      (void)Close();  // always true
      return false;
    }
    // A host-link stop ends the connect as a time-out would.
    if (wait == SocketWait::kFailed || g_hostShutdownEvent.IsSet() || deadline.Passed()) {
      SetError(kConnectFailed, FormatText("Socket Error Trying to Connect Error %d", kConnectFailed));
      (void)Close();  // always true
      return false;
    }
  }
}

int CSocketClient::ReceiveWithTimeout(char* buffer, std::size_t size, const Deadline& deadline) {
  if (socket_ == kInvalidSocket) return 0;
  // Bytes already waiting are taken before the deadline is looked at, so a passed deadline still
  // hands them out.
  if (BytesPending()) return RawReceive(buffer, size);
  // A dead connection returns 0 at once instead of waiting until the deadline.
  if (!IsConnectionAlive()) return 0;
  const int wake = g_hostShutdownEvent.Descriptor();
  for (;;) {
    if (deadline.Passed()) return 0;
    const SocketWait wait = WaitReadableOrWoken(socket_, WaitSliceMs(deadline, wake), wake);
    // Readable with nothing pending is not data; it is handled by the liveness check below.
    if (wait == SocketWait::kReady && BytesPending()) return RawReceive(buffer, size);
    // The stop is looked at after every slice, so a host-link stop ends the receive within one
    // slice even without a descriptor.
    if (g_hostShutdownEvent.IsSet()) return 0;
    if (wait == SocketWait::kError) return 0;
    // A socket that polls readable or fails to poll, yet is not alive, ends the receive with 0
    // rather than looping until the deadline.
    if ((wait == SocketWait::kReady || wait == SocketWait::kFailed) && !IsConnectionAlive()) return 0;
  }
}

int CSocketClient::RawReceive(char* buffer, std::size_t size) { return ReceiveBytes(socket_, buffer, size); }

int CSocketClient::SendRaw(const char* bytes, std::size_t length) {
  // A zero length returns before any send call, so it never records an error.
  if (length == 0) return 0;
  const int sent = SendBytes(socket_, bytes, length);
  // Only -1 records the error; partial counts are returned to the caller as they are.
  if (sent == -1) SetError(kSendFailed, FormatText("Socket Error Sending %d", kSendFailed));
  return sent;
}

bool CSocketClient::BytesPending() const { return BytesAvailable(socket_) > 0; }

bool CSocketClient::IsConnectionAlive() {
  // A zero-time poll with no wake descriptor only samples the socket's state.
  const SocketWait readable = WaitReadableOrWoken(socket_, 0, -1);
  if (readable == SocketWait::kError) {
    const std::uint32_t error = LastSocketError();
    if (error == wsa::kNotSocket || error == wsa::kNetworkDown) return false;
  }
  const int peeked = PeekByteNonBlocking(socket_);
  // A lost connection is dead; nothing waiting, an operation in progress or any other
  // error counts as alive.
  if (peeked < 0) return !IsLostConnectionError(LastSocketError());
  // A peek of 0 counts as dead only when the poll saw the socket readable; a peek of 0 after a
  // poll that timed out counts as alive.
  return !(peeked == 0 && readable != SocketWait::kTimedOut);
}

bool CSocketClient::SetBlocking() { return qel::SetNonBlocking(socket_, false); }

bool CSocketClient::SetNonBlocking() { return qel::SetNonBlocking(socket_, true); }

bool CSocketClient::Close() {
  // Resetting socket_ afterwards makes a second call, such as the destructor's after an explicit
  // Close, do nothing.
  if (socket_ != kInvalidSocket) {
    (void)SetBlocking();  // the socket is closed right after; a refusal changes nothing
    ShutdownSocket(socket_);
    CloseSocket(socket_);
    socket_ = kInvalidSocket;
  }
  return true;
}

}  // namespace qel
