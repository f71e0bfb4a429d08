/*
 * Sets the listener's connection limits, starts it by listening and then accepting, and builds
 * each new connection from the session limits as they stand, read under the mutex that
 * SetSessionLimits also takes.
 */
#include "clients/ClientListener.h"

#include "clients/ClientConnection.h"

namespace qel {

CClientListener::CClientListener() {
  (void)SetMaxConnections(kMaxConnections);              // a constant within 1..32000
  (void)SetMaxOpeningConnections(kMaxLoginConnections);  // the same
}

CClientListener::~CClientListener() { ShutDownAndWait(); }

int CClientListener::Start(int port) {
  // A failed Listen returns its code, and accepting never starts.
  if (const int result = Listen(port); result != 0) return result;
  return CTcpServer::Start();
}

void CClientListener::SetSessionLimits(const ClientSessionLimits& limits) {
  MutexLock lock(limits_mutex_);
  limits_ = limits;
}

std::unique_ptr<CTcpConnection> CClientListener::CreateConnection() {
  MutexLock lock(limits_mutex_);
  return std::make_unique<CClientConnection>(limits_);
}

}  // namespace qel
