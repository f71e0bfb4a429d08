#pragma once

#include <memory>
#include <string>

#include "app/AppOptions.h"
#include "clients/ClientListener.h"
#include "hostlink/HostInterface.h"
#include "hostlink/ReverseWorker.h"

namespace qel {

// Logs the text and prints it for whoever started the program.
void ReportStartFailure(const std::string& text);

// The server's interfaces in service mode, started and stopped in one fixed order: the
// reversal worker, the host interface, then the point-of-sale listener; at a stop the
// listener stops accepting first and the clients are let go last, after the host link has
// drained. Used by the main thread only.
class CServiceInterfaces {
 public:
  CServiceInterfaces() = default;
  CServiceInterfaces(const CServiceInterfaces&) = delete;
  CServiceInterfaces& operator=(const CServiceInterfaces&) = delete;
  ~CServiceInterfaces() { Stop(); }

  // Empties the transaction store, orders the host list, reads processor.conf (unless
  // the transport is dial only) and starts the interfaces, the listener on the options'
  // port with their client limits. False,
  // with the reason logged and printed, when one of them fails; whatever had started
  // is stopped again.
  [[nodiscard]] bool Start(const AppOptions& options);
  // The listener's port; -1 when it does not listen.
  int GetPort() const { return listener_ ? listener_->GetPort() : -1; }
  // Stops accepting clients, stops the reversal worker and the host interface (which
  // drains the requests in flight), then lets the clients go; logs the reversals left
  // uncompleted. Safe to repeat.
  void Stop();

 private:
  [[nodiscard]] bool StartHostInterface();
  [[nodiscard]] bool StartListener(const AppOptions& options);

  CReverseWorker reverse_worker_;
  CHostInterface host_interface_;
  std::unique_ptr<CClientListener> listener_;
  bool started_ = false;  // something was started since the last stop
};

}  // namespace qel
