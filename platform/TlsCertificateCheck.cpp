#include "platform/TlsCertificateCheck.h"

namespace qel {

std::shared_ptr<const TlsTrustStore> TlsTrustStore::SystemDefault(std::string& error_text) {
  error_text = "not yet";
  return nullptr;
}
std::shared_ptr<const TlsTrustStore> TlsTrustStore::FromCaFile(const std::string&, std::string& error_text) {
  error_text = "not yet";
  return nullptr;
}
TlsTrustStore::~TlsTrustStore() = default;

CertCheckResult CheckServerCertificate(const TlsClientContext&, const TlsTrustStore&, const std::string&) {
  return {CertCheckStep::kPolicyFailed, 0};
}

}  // namespace qel
