#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Mutex.h"
#include "platform/Result.h"
#include "platform/TlsClientContext.h"

struct x509_store_st;

namespace qel {

// The certificates a server's chain must lead to: the system's default trust store,
// or the certificates of one PEM file that replace it. One store may serve checks on any
// number of threads: they take turns (RunCheck), since the library fills caches inside
// the shared certificates while it verifies.
class TlsTrustStore {
 public:
  // The system's default locations (never null), or an error when they cannot be loaded.
  static Result<std::shared_ptr<const TlsTrustStore>> SystemDefault();
  // Only the certificates (and CRLs) in the PEM file at ca_file (never null), or an error
  // naming the file: "CA file <path> could not be read: <why>" when ReadWholeFile refuses
  // it (not a regular file, too large, ...), "CA file <path> could not be read as PEM
  // certificates" when it holds none or a broken one.
  static Result<std::shared_ptr<const TlsTrustStore>> FromCaFile(const std::string& ca_file);
  TlsTrustStore(const TlsTrustStore&) = delete;
  TlsTrustStore& operator=(const TlsTrustStore&) = delete;
  ~TlsTrustStore();

  // Runs check with the store, one check at a time.
  template <typename Check>
  auto RunCheck(Check check) const EXCLUDES(check_mutex_) {
    MutexLock lock(check_mutex_);
    return check(store_);
  }

 private:
  explicit TlsTrustStore(x509_store_st* store) : store_(store) {}
  x509_store_st* const store_;
  mutable Mutex check_mutex_;
};

// How far the check of a server's certificate came (the original platform's three
// calls: remote certificate, chain building, SSL chain policy).
enum class CertCheckStep {
  kPassed,
  kNoCertificate,  // the conversation holds no server certificate
  kChainFailed,    // the chain could not be built at all
  kPolicyFailed,   // the check itself could not run
  kPolicyError,    // the chain was checked and refused: status holds the certerr:: code
};

struct CertCheckResult {
  CertCheckStep step = CertCheckStep::kPassed;
  std::int32_t status = 0;  // certerr:: code for kPolicyError, else a platform status
};

// Checks the server certificate of an established conversation against trust: the
// chain (with the certificates the server sent as intermediates) must lead to a trusted
// root, every certificate must be within its validity and fit for a TLS server, and the
// leaf must name server_name (as an IP address when server_name is an IP literal).
// Nothing is ignored. Thread-safe for distinct contexts.
[[nodiscard]] CertCheckResult CheckServerCertificate(const TlsClientContext& context,
                                                     const TlsTrustStore& trust,
                                                     const std::string& server_name);

}  // namespace qel
