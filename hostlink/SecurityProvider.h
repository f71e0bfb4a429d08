#pragma once

#include <memory>
#include <string>

#include "platform/Mutex.h"
#include "platform/Result.h"
#include "platform/TlsCertificateCheck.h"
#include "platform/TlsClientContext.h"

namespace qel {

// The TLS library and the one set of outbound client credentials that every TLS host
// session borrows, with the trust anchors their certificate checks use. One instance,
// g_securityProvider: Initialize at start-up and Release at exit run while no session
// exists; in between sessions on any thread only read the credentials. The trust
// anchors may be replaced at any time (each check takes the ones current when it runs).
class CSecurityProvider {
 public:
  CSecurityProvider() = default;
  CSecurityProvider(const CSecurityProvider&) = delete;
  CSecurityProvider& operator=(const CSecurityProvider&) = delete;
  virtual ~CSecurityProvider();

  // Load, then AcquireCredentials; on a failed acquisition nothing stays loaded.
  [[nodiscard]] bool Initialize();
  // Frees the credentials and forgets the library. Always true; harmless when repeated.
  bool Release();

  const TlsClientCredentials& GetCredentials() const { return credentials_; }

  // Certificates from the PEM file ca_file replace the system's trust store; an empty
  // name selects the system's store again. An error (and the anchors unchanged) when unusable.
  Status SetTrustAnchors(const std::string& ca_file) EXCLUDES(mutex_);
  // The current trust anchors (the system's store unless SetTrustAnchors chose a file;
  // never null), or an error when they could not be loaded.
  Result<std::shared_ptr<const TlsTrustStore>> GetTrustAnchors() const EXCLUDES(mutex_);

 private:
  [[nodiscard]] bool Load();
  [[nodiscard]] bool AcquireCredentials();

  // Changed only by Initialize and Release (while no session exists).
  bool loaded_ = false;
  bool credentials_acquired_ = false;
  TlsClientCredentials credentials_;

  mutable Mutex mutex_;
  mutable std::shared_ptr<const TlsTrustStore> trust_ GUARDED_BY(mutex_);
};

extern CSecurityProvider g_securityProvider;

}  // namespace qel
