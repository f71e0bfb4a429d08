#include "transaction/Request.h"

namespace qel {

// Built as a new request, then assigned: the copy's request marker and session-key
// cache stay empty.
CRequest::CRequest(const CRequest& other) : CRequestRecord() { *this = other; }

CRequest& CRequest::operator=(const CRequest& other) {
  CRequestRecord::operator=(other);
  return *this;
}

std::string CRequest::GetClientAddress() const { return m_ClientAddress; }

std::string CRequest::GetResponse() const { return m_FinishedResponse; }

std::string CRequest::GetRequestText() const { return m_RequestText; }

}  // namespace qel
