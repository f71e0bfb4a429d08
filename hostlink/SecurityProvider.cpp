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

bool CSecurityProvider::SetTrustAnchors(const std::string& ca_file, std::string& error_text) {
  std::shared_ptr<const TlsTrustStore> store = ca_file.empty()
                                                   ? TlsTrustStore::SystemDefault(error_text)
                                                   : TlsTrustStore::FromCaFile(ca_file, error_text);
  if (store == nullptr) return false;
  MutexLock lock(mutex_);
  trust_ = std::move(store);
  return true;
}

std::shared_ptr<const TlsTrustStore> CSecurityProvider::GetTrustAnchors(std::string& error_text) const {
  MutexLock lock(mutex_);
  if (trust_ == nullptr) trust_ = TlsTrustStore::SystemDefault(error_text);
  return trust_;
}

}  // namespace qel
