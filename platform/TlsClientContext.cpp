#include "platform/TlsClientContext.h"

namespace qel {

TlsClientCredentials::~TlsClientCredentials() { Free(); }
bool TlsClientCredentials::LoadLibrary() { return true; }
SecurityStatus TlsClientCredentials::Acquire() { return sec::kInternalError; }
void TlsClientCredentials::Free() {}

TlsClientContext::TlsClientContext(const TlsClientCredentials& credentials)
    : credentials_(credentials.context_) {}
TlsClientContext::~TlsClientContext() = default;
SecurityStatus TlsClientContext::Initialize(std::string_view, std::string_view, std::string& output,
                                            std::size_t& extra) {
  output.clear();
  extra = 0;
  return sec::kInternalError;
}
SecurityStatus TlsClientContext::QueryStreamSizes(TlsStreamSizes&) const { return sec::kInternalError; }
SecurityStatus TlsClientContext::Encrypt(std::string_view, std::string&) { return sec::kInternalError; }
SecurityStatus TlsClientContext::Decrypt(std::string_view, std::string&, std::size_t& extra) {
  extra = 0;
  return sec::kInternalError;
}
SecurityStatus TlsClientContext::ApplyShutdownToken() { return sec::kInternalError; }

}  // namespace qel
