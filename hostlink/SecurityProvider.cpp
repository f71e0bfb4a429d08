/*
 * Holds the TLS credentials and trust anchors for the whole process. Initialize loads the library
 * and then acquires credentials; on a failed acquisition, Release undoes the load. The trust
 * anchors are swapped whole as a shared_ptr under mutex_, so a check that already holds the old
 * store keeps using it.
 */
#include "hostlink/SecurityProvider.h"

namespace qel {

CSecurityProvider g_securityProvider;

CSecurityProvider::~CSecurityProvider() { (void)Release(); }  // always true

bool CSecurityProvider::Initialize() {
  if (!Load()) return false;
  if (!AcquireCredentials()) {
    credentials_acquired_ = false;
    (void)Release();  // always true
    return false;
  }
  credentials_acquired_ = true;
  return true;
}

bool CSecurityProvider::Release() {
  if (credentials_acquired_) credentials_.Free();
  credentials_acquired_ = false;
  loaded_ = false;
  return true;
}

bool CSecurityProvider::Load() {
  loaded_ = TlsClientCredentials::LoadLibrary();
  return loaded_;
}

bool CSecurityProvider::AcquireCredentials() { return credentials_.Acquire() == sec::kOk; }

Status CSecurityProvider::SetTrustAnchors(const std::string& ca_file) {
  Result<std::shared_ptr<const TlsTrustStore>> store =
      ca_file.empty() ? TlsTrustStore::SystemDefault() : TlsTrustStore::FromCaFile(ca_file);
  if (!store.IsOk()) return store.GetStatus();
  MutexLock lock(mutex_);
  // Replaced only after the new store loaded, so a failure above leaves the old anchors in place.
  trust_ = store.TakeValue();
  return Status::Ok();
}

Result<std::shared_ptr<const TlsTrustStore>> CSecurityProvider::GetTrustAnchors() const {
  MutexLock lock(mutex_);
  // On first use without SetTrustAnchors, the system store is loaded and kept. A failed load
  // leaves trust_ null, so the next call tries again.
  if (trust_ == nullptr) {
    Result<std::shared_ptr<const TlsTrustStore>> loaded = TlsTrustStore::SystemDefault();
    if (!loaded.IsOk()) return loaded;
    trust_ = loaded.TakeValue();
  }
  return trust_;
}

}  // namespace qel
