/*
 * Plays a processor host for tests: a TLS server on a loopback port that takes one length-prefixed
 * envelope per connection and answers it as the scripted behaviour says. Start builds the OpenSSL
 * context and listening socket and runs AcceptLoop, which gives each accepted connection its own
 * thread running Serve. Serve does the handshake and reads the envelope, and Answer records it and
 * carries out the behaviour. The script, received envelopes, thread map and finished_ are shared
 * under mutex_, and changed_ wakes WaitUntil. Stop sets the stop event that every poll watches,
 * then joins every thread.
 */
#include "tests/support/FakeProcessorHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/FakeHostTls.h"

namespace qel::test {
namespace {

// Serve gives the handshake and the request read one shared deadline of this length; each reply
// write gets a fresh one.
constexpr auto kRequestTime = std::chrono::seconds(30);  // handshake and envelope
constexpr auto kCloseTime = std::chrono::seconds(10);    // for the client to go after the reply

// Lets std::condition_variable_any release and take back a Mutex the caller holds.
class HeldMutex {
 public:
  explicit HeldMutex(Mutex& mutex) : mutex_(mutex) {}
  // Thread-safety analysis is off here because the wait releases and retakes a mutex the caller
  // already holds through MutexLock.
  void lock() QEL_THREAD_ANNOTATION(no_thread_safety_analysis) { mutex_.Lock(); }
  void unlock() QEL_THREAD_ANNOTATION(no_thread_safety_analysis) { mutex_.Unlock(); }

 private:
  Mutex& mutex_;
};

std::string OpenSslError(const std::string& what) {
  char text[256] = "";
  // Only the oldest error in OpenSSL's queue is shown.
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  return what + ": " + text;
}

SSL_CTX* MakeContext(const CertificateFiles& files, bool tls12_only, std::string& error) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) {
    error = OpenSslError("SSL_CTX_new");
    return nullptr;
  }
  // A maximum version of 0 lets OpenSSL use its highest, so TLS 1.3 is offered unless tls12_only
  // is set; any failed step frees the context.
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(context, tls12_only ? TLS1_2_VERSION : 0) != 1 ||
      SSL_CTX_use_certificate_file(context, files.certificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, files.key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context) != 1) {
    error = OpenSslError("certificate " + files.certificate);
    SSL_CTX_free(context);
    return nullptr;
  }
  return context;
}

int ListenOnLoopback(std::uint16_t port, std::uint16_t& bound_port, std::string& error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  const int on = 1;
  (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // a restart may find TIME_WAIT
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // A port of 0 lets the kernel choose a free port, which getsockname then reports through
  // bound_port.
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The system's largest backlog: a burst of connections (a store's lanes, whose Sales go out
  // together) waits to be accepted instead of having its SYNs dropped and resent a second later.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, SOMAXCONN) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    error = "listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  bound_port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

// A missing shared PKI is kept in setup_error_ and reported only when Start fails.
FakeProcessorHost::FakeProcessorHost(HostCertificate certificate) : certificate_(certificate) {
  if (const TestPki* pki = TestPki::Shared()) {
    ca_file_ = pki->CaFile();
    files_ = pki->Files(certificate);
  } else {
    setup_error_ = "the shared test PKI could not be made";
  }
}

FakeProcessorHost::FakeProcessorHost(const TestPki& pki, HostCertificate certificate)
    : certificate_(certificate), ca_file_(pki.CaFile()), files_(pki.Files(certificate)) {}

FakeProcessorHost::FakeProcessorHost(const ForgedNames& names) : certificate_(HostCertificate::kForgedNames) {
  const TestPki* pki = TestPki::Shared();
  if (pki == nullptr) {
    setup_error_ = "the shared test PKI could not be made";
    return;
  }
  ca_file_ = pki->CaFile();
  // On failure files_ is emptied and setup_error_ holds the reason, so Start fails.
  if (!pki->MakeForged(names, files_, &setup_error_)) files_ = {};
}

FakeProcessorHost::~FakeProcessorHost() {
  // Stop runs first, so no connection thread is still using context_ when it is freed.
  Stop();
  SSL_CTX_free(context_);
}

bool FakeProcessorHost::Start(std::uint16_t port) {
  // The first error wins; every later step is skipped once one is set.
  std::string error = setup_error_;
  {
    MutexLock lock(mutex_);
    // A host starts only once: a second Start fails even if the first failed too, because started_
    // stays true.
    if (started_) error = "the host was started before";
    started_ = true;
  }
  if (error.empty() && stop_.Descriptor() < 0) error = "no stop descriptor for poll";
  std::uint16_t bound_port = 0;
  if (error.empty()) context_ = MakeContext(files_, style_.tls12_only, error);
  if (error.empty()) listen_socket_ = ListenOnLoopback(port, bound_port, error);
  if (!error.empty()) {
    MutexLock lock(mutex_);
    last_error_ = error;
    return false;
  }
  port_ = bound_port;
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void FakeProcessorHost::Stop() {
  // Setting the stop first makes AcceptLoop and every connection's waits return, so the joins
  // below end.
  stop_.Set();
  // The accept thread is joined before the map is taken, so no thread can be added after the swap.
  if (accept_thread_.joinable()) accept_thread_.join();
  std::map<int, std::thread> threads;
  {
    MutexLock lock(mutex_);
    threads.swap(threads_);
    finished_.clear();
  }
  for (auto& [number, thread] : threads) thread.join();
  // Stop may run twice (the destructor calls it): by then the map is empty and the socket is -1.
  // The stop event stays set, so a stopped host cannot serve again.
  if (listen_socket_ >= 0) close(listen_socket_);
  listen_socket_ = -1;
}

std::string FakeProcessorHost::LastError() const {
  MutexLock lock(mutex_);
  return last_error_;
}

void FakeProcessorHost::SetScript(std::vector<HostBehaviour> script) {
  MutexLock lock(mutex_);
  script_.assign(std::make_move_iterator(script.begin()), std::make_move_iterator(script.end()));
}

void FakeProcessorHost::SetDefaultBehaviour(HostBehaviour behaviour) {
  MutexLock lock(mutex_);
  default_behaviour_ = std::move(behaviour);
}

std::vector<ReceivedEnvelope> FakeProcessorHost::Received() const {
  MutexLock lock(mutex_);
  return received_;
}

template <typename Ready>
bool FakeProcessorHost::WaitUntil(Ready ready, std::chrono::milliseconds timeout) const {
  // One deadline covers the whole wait, so wakeups that leave ready() false do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(mutex_);
  HeldMutex held(mutex_);
  while (!ready()) {
    // On timeout the condition is checked once more, so a change right at the deadline still
    // counts.
    if (changed_.wait_until(held, deadline) == std::cv_status::timeout) return ready();
  }
  return true;
}

bool FakeProcessorHost::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
  return WaitUntil(
      [&]() QEL_THREAD_ANNOTATION(no_thread_safety_analysis) { return received_.size() >= count; }, timeout);
}

bool FakeProcessorHost::WaitForConnections(int count, std::chrono::milliseconds timeout) const {
  // Connections are counted as they are accepted, numbered from 1.
  return WaitUntil([&] { return connection_count_.load() >= count; }, timeout);
}

void FakeProcessorHost::JoinFinished() {
  // Threads are moved out under the lock and joined after it is released, because a finishing
  // Serve takes mutex_ to add itself to finished_.
  std::vector<std::thread> ended;
  {
    MutexLock lock(mutex_);
    for (const int number : finished_) {
      if (auto found = threads_.find(number); found != threads_.end()) {
        ended.push_back(std::move(found->second));
        threads_.erase(found);
      }
    }
    finished_.clear();
  }
  for (std::thread& thread : ended) thread.join();
}

void FakeProcessorHost::AcceptLoop() {
  for (;;) {
    pollfd entries[2] = {{listen_socket_, POLLIN, 0}, {stop_.Descriptor(), POLLIN, 0}};
    const int ready = poll(entries, 2, -1);
    // The stop is checked first, so Stop ends the loop even while clients are waiting to be
    // accepted.
    if (stop_.IsSet()) return;
    JoinFinished();  // the threads of connections that ended since the last one
    if (ready <= 0 || (entries[0].revents & POLLIN) == 0) continue;
    const int socket = accept4(listen_socket_, nullptr, nullptr, SOCK_CLOEXEC);
    // ECONNABORTED, EINTR and EAGAIN retry at once; any other error waits 100 ms on the stop event
    // and leaves the loop if Stop was called.
    if (socket < 0) {
      // The client went before it was taken, or a limit was reached: try again, but
      // not in a tight loop while the limit lasts.
      if (errno != ECONNABORTED && errno != EINTR && errno != EAGAIN &&
          stop_.Wait(std::chrono::milliseconds(100))) {
        return;
      }
      continue;
    }
    MutexLock lock(mutex_);
    const int number = ++connection_count_;
    // The thread enters the map under the same lock as the count, so JoinFinished always finds it
    // there.
    threads_.emplace(number, std::thread([this, socket, number] { Serve(socket, number); }));
    changed_.notify_all();
  }
}

void FakeProcessorHost::Serve(int socket, int connection) {
  using Result = TlsServerConnection::Result;
  {
    // The connection lives in this block so its socket is closed before the thread reports itself
    // finished.
    TlsServerConnection tls(context_, socket, stop_.Descriptor());
    const auto deadline = std::chrono::steady_clock::now() + kRequestTime;
    // The byte gap paces only the handshake and is cleared before the request is read.
    tls.SetByteGap(style_.byte_gap);
    const Result shaken = style_.early_reply.has_value()
                              ? tls.HandshakeSendingEarly(*style_.early_reply, deadline)
                              : tls.Handshake(deadline);
    tls.SetByteGap(std::chrono::milliseconds(0));
    std::string prefix, body;
    if (shaken == Result::kOk && tls.Read(2, prefix, deadline) == Result::kOk) {
      // The first two bytes are a big-endian length that includes themselves: 0x01 0x2C gives 300,
      // so 298 more are read. A length below 2 or a failed read ends the connection with nothing
      // recorded or answered.
      const std::size_t total =
          static_cast<unsigned char>(prefix[0]) * 256u + static_cast<unsigned char>(prefix[1]);
      if (total >= 2 && tls.Read(total - 2, body, deadline) == Result::kOk) {
        Answer(tls, prefix + body, connection);
      }
    }
  }
  MutexLock lock(mutex_);
  finished_.push_back(connection);
}

void FakeProcessorHost::Answer(TlsServerConnection& tls, std::string envelope_bytes, int connection) {
  using Result = TlsServerConnection::Result;
  ReceivedEnvelope envelope{std::move(envelope_bytes), "", "", {}, certificate_, connection};
  envelope.client_ref_number = XmlElementValue(envelope.envelope, "ClientRefNumber");
  envelope.payload = XmlElementValue(envelope.envelope, "Payload");
  envelope.kind = KindOfHostRequest(envelope.payload);
  HostBehaviour behaviour;
  {
    MutexLock lock(mutex_);
    behaviour = default_behaviour_;
    // Each envelope takes the next script entry; once the script runs out, every envelope gets the
    // default behaviour.
    if (!script_.empty()) {
      behaviour = std::move(script_.front());
      script_.pop_front();
    }
    // The envelope is recorded before any reply goes out, so WaitForReceived can return while the
    // reply is still being sent.
    received_.push_back(envelope);
    changed_.notify_all();
  }
  // A nonzero status code gives a reply with an empty payload; otherwise BuildHostReply makes the
  // payload from the request.
  const std::string reply = behaviour.status_code != 0
                                ? BuildReplyEnvelope("", behaviour.status_code, behaviour.status_msg)
                                : BuildReplyEnvelope(BuildHostReply(envelope.payload, behaviour), 0,
                                                     behaviour.status_msg, behaviour.payload.has_value());
  const auto reply_deadline = [] { return std::chrono::steady_clock::now() + kRequestTime; };
  const auto close_deadline = [] { return std::chrono::steady_clock::now() + kCloseTime; };
  // With an early reply, the reply built above is never sent.
  if (style_.early_reply.has_value()) {
    (void)tls.WaitForPeerClose(close_deadline());  // answered with the handshake; closes either way
    return;
  }
  switch (behaviour.action) {
    case HostBehaviour::Action::kNeverAnswer:
      (void)tls.WaitForPeerClose(TlsServerConnection::Deadline::max());  // ends by the client or Stop
      break;
    case HostBehaviour::Action::kCloseWithoutReply:
      (void)tls.SendCloseNotify(reply_deadline());  // the socket closes either way
      break;
    case HostBehaviour::Action::kCutMidReply:
      // stop_.Wait returns true when Stop was called, which skips the reply.
      if (behaviour.delay.count() > 0 && stop_.Wait(behaviour.delay)) break;
      (void)tls.WriteHalf(reply, reply_deadline());  // the socket closes either way
      break;
    case HostBehaviour::Action::kAnswer:
      if (behaviour.delay.count() > 0 && stop_.Wait(behaviour.delay)) break;
      // This gap paces the reply only.
      tls.SetByteGap(behaviour.byte_gap);
      if (tls.Write(reply, reply_deadline()) == Result::kOk) {
        (void)tls.WaitForPeerClose(close_deadline());  // closes either way
      }
      break;
    case HostBehaviour::Action::kRekeyThenAnswer:
      if (tls.AskForNewKeys(reply, reply_deadline()) == Result::kOk) {
        (void)tls.WaitForPeerClose(close_deadline());  // the client's handshake answer is not looked at
      }
      break;
    case HostBehaviour::Action::kRekeyForever:
      // Each round asks for new keys, then reads and answers the client for delay; it repeats only
      // while that read times out, so the client closing, a stop or any failure ends it.
      while (tls.AskForNewKeys("", reply_deadline()) == Result::kOk &&
             tls.DropUntil(std::chrono::steady_clock::now() + behaviour.delay) == Result::kTimedOut) {
      }
      break;
    case HostBehaviour::Action::kEndlessReply: {
      // A reply envelope that starts as usual and never ends, until the client goes.
      const std::string filler(16384, 'A');
      // The prefix claims a length of 0, and filler is written until a write fails, as when the
      // client closes or Stop is called.
      for (Result sent = tls.Write(LengthPrefix(0) + "<BinaryMsgRsp><Payload>", reply_deadline());
           sent == Result::kOk; sent = tls.Write(filler, reply_deadline())) {
      }
      break;
    }
  }
}

std::uint16_t UnusedLoopbackPort() {
  // Bound but never listening: a connection is refused, and no other socket can take
  // the port while this one holds it.
  static const std::uint16_t port = [] {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return std::uint16_t{1};  // tcpmux: nothing listens there on a test machine
    }
    return ntohs(address.sin_port);  // the socket stays open until the process ends
  }();
  return port;
}

std::string ProcessorConf(const FakeProcessorHost& a, const FakeProcessorHost* b) {
  // Without a second host, HOST_B points at a port that refuses connections.
  const std::uint16_t port_b = b != nullptr ? b->Port() : UnusedLoopbackPort();
  // The CA file always comes from the first host.
  return "HOST_A=localhost:" + std::to_string(a.Port()) + "\nHOST_B=localhost:" + std::to_string(port_b) +
         "\nCA_FILE=" + a.CaFile() + "\n";
}

}  // namespace qel::test
