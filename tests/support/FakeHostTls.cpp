/*
 * Runs the server side of one TLS session over a connected socket, with OpenSSL reading from and
 * writing to two memory BIOs instead of the socket. Every operation goes through Run or
 * WriteAtOnce. TakeOutput drains what OpenSSL wrote and SendRaw puts it on the socket; when
 * OpenSSL wants input, Receive copies socket bytes into network_in_. Wait is the only place that
 * blocks, so each operation ends at its deadline or when the stop descriptor turns readable. A
 * byte gap set by SetByteGap makes SendRaw send one byte at a time.
 */
#include "tests/support/FakeHostTls.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qel::test {

// If SSL_new or either BIO allocation fails, ssl_ stays null and every operation that checks it
// returns kFailed; the socket is still owned and closed by the destructor.
TlsServerConnection::TlsServerConnection(SSL_CTX* context, int socket, int stop_descriptor)
    : socket_(socket), stop_descriptor_(stop_descriptor), ssl_(SSL_new(context)) {
  if (ssl_ == nullptr) return;
  network_in_ = BIO_new(BIO_s_mem());
  network_out_ = BIO_new(BIO_s_mem());
  if (network_in_ == nullptr || network_out_ == nullptr) {
    BIO_free(network_in_);
    BIO_free(network_out_);
    SSL_free(ssl_);
    ssl_ = nullptr;
    return;
  }
  // An empty BIO asks OpenSSL to retry: more bytes come from the socket.
  BIO_set_mem_eof_return(network_in_, -1);
  BIO_set_mem_eof_return(network_out_, -1);
  // From here the SSL object owns both BIOs, so SSL_free in the destructor releases them and they
  // must not be freed on their own.
  SSL_set_bio(ssl_, network_in_, network_out_);
  SSL_set_accept_state(ssl_);
}

TlsServerConnection::~TlsServerConnection() {
  SSL_free(ssl_);
  // The socket is closed even when setup failed, since the object took it over in the constructor.
  if (socket_ >= 0) close(socket_);
}

// Returns kOk when the socket reports one of events or an error or hangup, kStopped when the stop
// descriptor is readable (checked first, so a stop wins when both are ready), kTimedOut once the
// deadline has passed and kFailed on a poll error other than EINTR.
TlsServerConnection::Result TlsServerConnection::Wait(short events, Deadline deadline) {
  for (;;) {
    int timeout_ms = -1;
    if (deadline != Deadline::max()) {
      // Rounded up, so a deadline 0.3 ms away still polls for 1 ms instead of timing out early.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Result::kTimedOut;
      // One poll waits at most a minute; the loop recomputes what is left, so a far deadline takes
      // several polls and Deadline::max() polls with no timeout.
      timeout_ms = static_cast<int>(std::min<long long>(left.count(), 60'000));
    }
    pollfd entries[2] = {{socket_, events, 0}, {stop_descriptor_, POLLIN, 0}};
    const int ready = poll(entries, 2, timeout_ms);
    if (ready < 0 && errno != EINTR) return Result::kFailed;
    // A poll timeout or EINTR goes round again, where the deadline check decides whether time is
    // up.
    if (ready <= 0) continue;
    if (entries[1].revents != 0) return Result::kStopped;
    if (entries[0].revents != 0) return Result::kOk;
  }
}

TlsServerConnection::Result TlsServerConnection::Receive(Deadline deadline) {
  const Result ready = Wait(POLLIN, deadline);
  if (ready != Result::kOk) return ready;
  char buffer[16384];
  const ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
  // EINTR or EAGAIN returns kOk with no new bytes; Run then calls OpenSSL again, which asks for
  // input once more.
  if (n == 0) return Result::kClosed;
  if (n < 0) return errno == EINTR || errno == EAGAIN ? Result::kOk : Result::kClosed;
  return BIO_write(network_in_, buffer, static_cast<int>(n)) == n ? Result::kOk : Result::kFailed;
}

// With no gap the string goes out in as few sends as the socket takes. With a gap each send
// carries one byte and a pause of byte_gap_ comes before every byte but the first: three bytes at
// 10 ms take about 20 ms. An empty string returns kOk at once.
TlsServerConnection::Result TlsServerConnection::SendRaw(const std::string& bytes, Deadline deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (byte_gap_.count() > 0 && sent > 0) {
      // The pause watches the stop and the socket hanging up, and keeps the deadline.
      const Result paused = Wait(0, std::min(deadline, std::chrono::steady_clock::now() + byte_gap_));
      // With no events asked for, Wait reports kOk only for an error or hangup on the socket,
      // which means the peer is gone.
      if (paused == Result::kOk) return Result::kClosed;
      // A timeout only ends the pause; if the overall deadline has passed, the Wait for POLLOUT
      // below reports it.
      if (paused != Result::kTimedOut) return paused;
    }
    const Result ready = Wait(POLLOUT, deadline);
    if (ready != Result::kOk) return ready;
    const std::size_t length = byte_gap_.count() > 0 ? 1 : bytes.size() - sent;
    // MSG_DONTWAIT keeps a send from blocking past the deadline; room was already awaited above,
    // and EAGAIN simply waits again.
    const ssize_t n = send(socket_, bytes.data() + sent, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return Result::kClosed;
    sent += static_cast<std::size_t>(n);
  }
  return Result::kOk;
}

void TlsServerConnection::SetByteGap(std::chrono::milliseconds gap) {
  byte_gap_ = gap;
  // Nagle's delay is switched off while a gap is set, so each single-byte send leaves at once, and
  // back on when the gap is zero.
  const int on = gap.count() > 0 ? 1 : 0;
  (void)setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // only the pace changes without it
}

std::string TlsServerConnection::TakeOutput() {
  std::string output;
  char buffer[16384];
  // The memory BIO returns -1 when empty (set in the constructor), which ends the loop once
  // everything buffered is drained.
  for (int n; (n = BIO_read(network_out_, buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<std::size_t>(n));
  return output;
}

// Calls operation until it succeeds, feeding socket input after each WANT_READ. Returns kOk on
// success, kClosed on the client's close notification or a closed socket, kFailed for any other
// OpenSSL error, or what Wait reported.
template <typename Operation>
TlsServerConnection::Result TlsServerConnection::Run(Operation operation, Deadline deadline) {
  if (ssl_ == nullptr) return Result::kFailed;
  for (;;) {
    // SSL_get_error looks at the thread's error queue, so stale entries from earlier calls are
    // cleared before each attempt.
    ERR_clear_error();
    const int result = operation();
    const int error = result > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
    // Whatever OpenSSL wrote (handshake messages, records, alerts) goes out first.
    if (const Result sent = SendRaw(TakeOutput(), deadline); sent != Result::kOk) return sent;
    if (error == SSL_ERROR_NONE) return Result::kOk;
    if (error == SSL_ERROR_ZERO_RETURN) return Result::kClosed;
    // Only WANT_READ is retried; every other error ends the operation.
    if (error != SSL_ERROR_WANT_READ) return Result::kFailed;
    if (const Result received = Receive(deadline); received != Result::kOk) return received;
  }
}

TlsServerConnection::Result TlsServerConnection::Handshake(Deadline deadline) {
  return Run([this] { return SSL_do_handshake(ssl_); }, deadline);
}

// Takes the ClientHello through SSL_read_early_data, discarding any early data, then queues data
// behind the server's flight, sends both together and calls Handshake to take the client's
// Finished.
TlsServerConnection::Result TlsServerConnection::HandshakeSendingEarly(const std::string& data,
                                                                       Deadline deadline) {
  if (ssl_ == nullptr) return Result::kFailed;
  for (;;) {
    ERR_clear_error();
    char early[256];
    std::size_t read = 0;
    const int result = SSL_read_early_data(ssl_, early, sizeof early, &read);
    // FINISH leaves the loop without TakeOutput, so OpenSSL's pending output waits for
    // WriteAtOnce.
    if (result == SSL_READ_EARLY_DATA_FINISH) break;
    if (result == SSL_READ_EARLY_DATA_SUCCESS) continue;  // the client's early data is not looked at
    if (SSL_get_error(ssl_, result) != SSL_ERROR_WANT_READ) return Result::kFailed;
    if (const Result sent = SendRaw(TakeOutput(), deadline); sent != Result::kOk) return sent;
    if (const Result received = Receive(deadline); received != Result::kOk) return received;
  }
  // The host's flight up to its Finished is still unsent: data goes out in the same write.
  const Result sent = WriteAtOnce(
      [&] {
        std::size_t written = 0;
        return SSL_write_early_data(ssl_, data.data(), data.size(), &written) == 1;
      },
      deadline);
  return sent == Result::kOk ? Handshake(deadline) : sent;
}

TlsServerConnection::Result TlsServerConnection::AskForNewKeys(const std::string& bytes, Deadline deadline) {
  return WriteAtOnce(
      [&] {
        // TLS 1.3 sends a KeyUpdate that requests the client's own update; TLS 1.2 starts a
        // renegotiation.
        const bool asked = SSL_version(ssl_) >= TLS1_3_VERSION
                               ? SSL_key_update(ssl_, SSL_KEY_UPDATE_REQUESTED) == 1
                               : SSL_renegotiate(ssl_) == 1;
        // SSL_do_handshake puts the request into network_out_ and the optional data is written
        // after it, so both leave in one SendRaw call; any OpenSSL failure returns kFailed with
        // nothing sent.
        return asked && SSL_do_handshake(ssl_) == 1 &&
               (bytes.empty() || SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0);
      },
      deadline);
}

TlsServerConnection::Result TlsServerConnection::WriteAtOnce(const std::function<bool()>& write,
                                                             Deadline deadline) {
  if (ssl_ == nullptr) return Result::kFailed;
  ERR_clear_error();
  if (!write()) return Result::kFailed;
  return SendRaw(TakeOutput(), deadline);
}

// Each record read is thrown away while Run answers handshake messages; the loop ends only at the
// first result that is not kOk.
TlsServerConnection::Result TlsServerConnection::DropUntil(Deadline deadline) {
  char buffer[16384];
  for (;;) {
    const Result result = Run([&] { return SSL_read(ssl_, buffer, sizeof buffer); }, deadline);
    if (result != Result::kOk) return result;
  }
}

// A count of 0 returns kOk with bytes empty. Each read asks for at most what is missing, capped at
// 16384: count 20000 reads 16384 and then up to 3616. On failure bytes holds what arrived so far.
TlsServerConnection::Result TlsServerConnection::Read(std::size_t count, std::string& bytes,
                                                      Deadline deadline) {
  bytes.clear();
  while (bytes.size() < count) {
    char buffer[16384];
    const int wanted = static_cast<int>(std::min(sizeof buffer, count - bytes.size()));
    int got = 0;
    const Result result = Run(
        [&] {
          got = SSL_read(ssl_, buffer, wanted);
          return got;
        },
        deadline);
    if (result != Result::kOk) return result;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return Result::kOk;
}

TlsServerConnection::Result TlsServerConnection::Write(const std::string& bytes, Deadline deadline) {
  return Run([&] { return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())); }, deadline);
}

TlsServerConnection::Result TlsServerConnection::WriteHalf(const std::string& bytes, Deadline deadline) {
  if (ssl_ == nullptr) return Result::kFailed;
  ERR_clear_error();
  // A memory BIO takes the whole record at once.
  if (SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) <= 0) return Result::kFailed;
  // Example: a 100-byte record sends only its first 50 bytes, so the client gets a record it can
  // never complete.
  const std::string record = TakeOutput();
  return SendRaw(record.substr(0, record.size() / 2), deadline);
}

TlsServerConnection::Result TlsServerConnection::SendCloseNotify(Deadline deadline) {
  if (ssl_ == nullptr) return Result::kFailed;
  ERR_clear_error();
  const int result = SSL_shutdown(ssl_);  // 0: sent, the peer's reply is not awaited
  if (result < 0) return Result::kFailed;
  return SendRaw(TakeOutput(), deadline);
}

// Received bytes are discarded; kClosed on the peer's orderly close or a hard receive error,
// otherwise what Wait returns.
TlsServerConnection::Result TlsServerConnection::WaitForPeerClose(Deadline deadline) {
  for (;;) {
    const Result ready = Wait(POLLIN, deadline);
    if (ready != Result::kOk) return ready;
    char buffer[4096];
    const ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return Result::kClosed;
    // Anything the peer sends meanwhile (its close notification) is not looked at.
  }
}

}  // namespace qel::test
