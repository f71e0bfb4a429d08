#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestPki.h"

namespace qel::test {

// One request envelope the Go host read, as it reported it.
struct GoHostRequest {
  std::string client_ref_number;
  std::string layout;  // "credit" or "reversal": the reply layout it chose
};

// The go-processor-host program (tests/gohost): a processor host on Go's crypto/tls, a TLS
// stack that shares nothing with OpenSSL, run as a child process. Start gives it a
// certificate, the one TLS version it speaks ("1.2" or "1.3") and its answers (a
// comma-separated list of approve, decline and silent, one per envelope in order, the last
// one staying), and waits for the port it listens on. The host writes one line per
// envelope read; Received and WaitForReceived read them from its output. The destructor
// kills the program. One test thread.
class GoProcessorHost {
 public:
  explicit GoProcessorHost(std::string binary);
  ~GoProcessorHost();
  GoProcessorHost(const GoProcessorHost&) = delete;
  GoProcessorHost& operator=(const GoProcessorHost&) = delete;

  // True once the program listens; false (Output tells why) when it could not be run,
  // ended, or did not listen within 30 s.
  [[nodiscard]] bool Start(const CertificateFiles& certificate, const std::string& tls_version,
                           const std::string& answers);
  std::uint16_t Port() const { return port_; }
  // The envelopes reported so far.
  std::vector<GoHostRequest> Received();
  // True once count envelopes have been reported, false when the time ran out first.
  [[nodiscard]] bool WaitForReceived(std::size_t count, std::chrono::milliseconds timeout);
  // Everything the program wrote so far, stdout and stderr.
  std::string Output();

 private:
  // Reads what the program writes until ready() holds or the deadline has passed (a
  // deadline already past takes only what has come); ready() at the end.
  template <typename Ready>
  bool ReadUntil(Ready ready, std::chrono::steady_clock::time_point deadline);
  // The envelopes reported in the complete lines of output_.
  std::vector<GoHostRequest> ReportedRequests() const;

  std::string binary_;
  int pid_ = -1;
  int output_fd_ = -1;
  std::string output_;
  std::uint16_t port_ = 0;
};

}  // namespace qel::test
