#include "hostlink/HostSslSession.h"

#include "transaction/Request.h"

namespace qel {

CHostSslSession::CHostSslSession(const CSecurityProvider& provider) : provider_(provider) {}

CHostSslSession::~CHostSslSession() { Disconnect(); }

bool CHostSslSession::ConnectToHost(bool) { return false; }
bool CHostSslSession::BuildEnvelope(const CRequest&) { return true; }
bool CHostSslSession::ExchangeWithHost() { return false; }
void CHostSslSession::Disconnect() { (void)Close(); }
std::string CHostSslSession::CertStatusText(std::int32_t) { return "CERT_E_UNKNOWN"; }

}  // namespace qel
