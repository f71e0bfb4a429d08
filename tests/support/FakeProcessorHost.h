#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Mutex.h"
#include "platform/PollableEvent.h"
#include "tests/support/FakeHostMessages.h"
#include "tests/support/TestPki.h"

namespace qel::test {

class TlsServerConnection;

// One request envelope the host read.
struct ReceivedEnvelope {
  std::string envelope;                                  // as received, the two length bytes included
  std::string client_ref_number;                         // the ClientRefNumber element
  std::string payload;                                   // the Payload element: the host request
  HostRequestKind kind;                                  // of the host request, which chose the reply layout
  HostCertificate certificate = HostCertificate::kGood;  // the one the host presented
  int connection = 0;                                    // the accepted connection it came on, from 1
};

// A processor host for tests, the demo and the benchmark: a TLS server (OpenSSL, TLS
// 1.2 or later) on 127.0.0.1 with a certificate of the chosen kind from a test PKI.
// Each accepted connection completes the handshake and reads one envelope (two-byte
// length prefix, then the XML). Each envelope read is recorded and takes the next
// behaviour of the script (then the default behaviour), whose action follows; so a
// connection without an envelope (a start-up test connection, a handshake the client
// refused) uses up no behaviour. The reply envelope holds StatusCode, StatusMsg and the
// reply in the layout of the request's kind as Payload. Every wait is bounded (30 s for
// the handshake and the request, 10 s for the client to close after the reply) except
// NeverAnswer and RekeyForever, which hold until the client goes or the host stops. Stop (also the
// destructor) ends held connections at once and joins every thread. All members are
// safe to call from any thread; Start and Stop from one.
class FakeProcessorHost {
 public:
  // A certificate of the process's shared test PKI (TestPki::Shared).
  explicit FakeProcessorHost(HostCertificate certificate = HostCertificate::kGood);
  // A certificate of pki, which must outlive the host.
  FakeProcessorHost(const TestPki& pki, HostCertificate certificate);
  // A kForgedNames host whose certificate carries these names.
  explicit FakeProcessorHost(const ForgedNames& names);
  ~FakeProcessorHost();
  FakeProcessorHost(const FakeProcessorHost&) = delete;
  FakeProcessorHost& operator=(const FakeProcessorHost&) = delete;

  // Listens on 127.0.0.1:port (0 for any free port). False, with the reason in
  // LastError, when the certificate or the socket failed or the host was started before.
  [[nodiscard]] bool Start(std::uint16_t port = 0);
  void Stop();
  std::uint16_t Port() const { return port_.load(); }
  // The test CA the host's certificate comes from (for the good, expired, wrong-host
  // and wrong-purpose kinds): what a client trusts.
  std::string CaFile() const { return ca_file_; }
  HostCertificate Certificate() const { return certificate_; }
  std::string LastError() const;

  // How the host runs the TLS handshake of every connection; set before Start.
  struct HandshakeStyle {
    bool tls12_only = false;                // else TLS 1.3 when the client offers it
    std::chrono::milliseconds byte_gap{0};  // the host's handshake bytes go out one at a time, this far apart
    // TLS 1.3: sent as application data in the same write as the host's Finished, before
    // the request has come; the envelope that then comes is recorded, uses up its
    // behaviour and gets no other answer.
    std::optional<std::string> early_reply;
  };
  void SetHandshakeStyle(HandshakeStyle style) { style_ = std::move(style); }

  // Behaviours for the next envelopes read, in order; replaces what is left of an
  // earlier script.
  void SetScript(std::vector<HostBehaviour> script);
  // For envelopes once the script is used up; Answer() at first.
  void SetDefaultBehaviour(HostBehaviour behaviour);

  std::vector<ReceivedEnvelope> Received() const;
  // True once count envelopes have been read, false when the time ran out first.
  [[nodiscard]] bool WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
  // Connections accepted so far (also those whose handshake failed).
  int ConnectionCount() const { return connection_count_.load(); }
  // True once count connections have been accepted, false when the time ran out first.
  [[nodiscard]] bool WaitForConnections(int count, std::chrono::milliseconds timeout) const;

 private:
  void AcceptLoop();
  void Serve(int socket, int connection);
  // Records the envelope, takes the next behaviour and does what it says.
  void Answer(TlsServerConnection& tls, std::string envelope_bytes, int connection) EXCLUDES(mutex_);
  // Joins the connection threads that have ended.
  void JoinFinished() EXCLUDES(mutex_);
  // Waits until ready() holds (checked under mutex_) or the timeout.
  template <typename Ready>
  [[nodiscard]] bool WaitUntil(Ready ready, std::chrono::milliseconds timeout) const;

  // Constant after construction.
  const HostCertificate certificate_;
  std::string ca_file_;
  CertificateFiles files_;
  std::string setup_error_;  // why the certificate could not be made
  HandshakeStyle style_;     // set before Start

  // Set by Start before the accept thread runs, freed by the destructor.
  SSL_CTX* context_ = nullptr;
  int listen_socket_ = -1;
  std::thread accept_thread_;
  PollableEvent stop_;
  std::atomic<std::uint16_t> port_{0};
  std::atomic<int> connection_count_{0};

  mutable Mutex mutex_;
  mutable std::condition_variable_any changed_;  // received_, connections or finished_ changed
  bool started_ GUARDED_BY(mutex_) = false;
  std::string last_error_ GUARDED_BY(mutex_);
  std::deque<HostBehaviour> script_ GUARDED_BY(mutex_);
  HostBehaviour default_behaviour_ GUARDED_BY(mutex_);
  std::vector<ReceivedEnvelope> received_ GUARDED_BY(mutex_);
  std::map<int, std::thread> threads_ GUARDED_BY(mutex_);  // by connection number
  std::vector<int> finished_ GUARDED_BY(mutex_);           // connections whose thread has ended
};

// The text of the server's processor.conf for host a (and b as the second host; an
// unused loopback port that refuses connections when b is null): HOST_A=localhost:<port>,
// HOST_B=localhost:<port>, CA_FILE=<a's CA file>, one per line.
std::string ProcessorConf(const FakeProcessorHost& a, const FakeProcessorHost* b);

// A loopback port on which nothing listens and nothing else can listen while the process
// runs (a socket bound to it is kept).
std::uint16_t UnusedLoopbackPort();

}  // namespace qel::test
