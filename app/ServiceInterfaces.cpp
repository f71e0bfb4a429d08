/*
 * Starts and stops the service-mode interfaces. Start empties the transaction store and orders the
 * host list from the configuration. Unless the transport is dial only, it configures the host
 * link. It then starts the reversal worker, the host interface and the listener in that order.
 * Stop stops the listener's accepting first and lets its connections go last. started_ is set
 * before the first start that can fail, so a Stop, including the destructor's, also undoes a
 * partial start.
 */
#include "app/ServiceInterfaces.h"

#include <cstdint>
#include <cstdio>

#include "foundation/AppModes.h"
#include "foundation/ConfigStore.h"
#include "foundation/Logger.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ParamIndex.h"
#include "hostlink/HostList.h"
#include "hostlink/ProcessorSettings.h"
#include "platform/Socket.h"
#include "platform/SystemErrorText.h"
#include "processor/HostText.h"
#include "transaction/TransactionStore.h"

namespace qel {
namespace {

// Compared with the kTransportMethod parameter; this transport skips ConfigureHostLink.
constexpr long long kDialOnly = 2;

// The limits the command line set; the listener's defaults otherwise.
void SetClientLimits(CClientListener& listener, const AppOptions& options) {
  // A value of 0 leaves the listener's own limit. AppOptions fields default to 0, and
  // ParseAppOptions accepts only 1 and up.
  if (options.max_connections > 0) listener.SetMaxConnections(options.max_connections);
  if (options.max_login_connections > 0) listener.SetMaxOpeningConnections(options.max_login_connections);
  if (options.max_pending > 0) {
    // Made fresh, so the session limits other than max_pending keep their defaults.
    ClientSessionLimits limits;
    limits.max_pending = static_cast<std::size_t>(options.max_pending);
    listener.SetSessionLimits(limits);
  }
}

}  // namespace

void ReportStartFailure(const std::string& text) {
  Log(GetLogger(), "%s", text.c_str());
  std::fprintf(stderr, "qel-server: %s\n", text.c_str());
}

bool CServiceInterfaces::Start(const AppOptions& options) {
  g_transactionStore.Clear();
  const CParamSet params = g_configStore.GetParamSettings().GetParamSet();
  // The argument is true unless the secondary-host-first parameter is yes.
  g_hostList.Reset(!ParamIsYes(params, ParamIndex::kUseSecondaryHostUrlFirst));
  if (ParamNumber(params, ParamIndex::kTransportMethod) != kDialOnly) {
    const Status configured = ConfigureHostLink();
    if (!configured.IsOk()) {
      ReportStartFailure(configured.ErrorText());
      return false;
    }
  }
  // Set before the reversal worker starts, so the destructor's Stop undoes what started if that
  // start fails.
  started_ = true;
  if (!reverse_worker_.Start()) {
    ShowMessage("Failed to Server Transaction Reversal Thread!", true, IsServiceMode());
    std::fprintf(stderr, "qel-server: Failed to Server Transaction Reversal Thread!\n");
    return false;
  }
  // The listener is never started when the host interface fails; Stop copes with a null listener_.
  if (!StartHostInterface() || !StartListener(options)) {
    Stop();
    return false;
  }
  Log(GetLogger(), "TCP/IP Server initialized successfully.");
  Log(GetLogger(), "Interfaces initialized successfully.");
  return true;
}

bool CServiceInterfaces::StartHostInterface() {
  const bool service_mode = IsServiceMode();
  // Repeats until the start succeeds or the answer is No. The default answer is No in service mode
  // and Yes otherwise.
  while (!host_interface_.Start()) {
    const std::string reason = host_interface_.GetLastErrorText();
    if (AskYesNo(reason + "\r\n   Retry?", service_mode, service_mode ? kAnswerNo : kAnswerYes) ==
        kAnswerNo) {
      ReportStartFailure(reason);
      return false;
    }
  }
  return true;
}

bool CServiceInterfaces::StartListener(const AppOptions& options) {
  const int port = options.port;
  listener_ = std::make_unique<CClientListener>();
  SetClientLimits(*listener_, options);
  if (const int result = listener_->Start(port); result != 0) {
    // Read straight after the failed Start, before the reset and the logging can change the error.
    const std::uint32_t error = LastSocketError();
    listener_.reset();
    Log(GetLogger(), "Failed to initialize TCP/IP Server interface return code: %d.", result);
    // The printf format has no newline of its own, so an empty text supplies one.
    const std::string error_text = SystemErrorText(error);  // ends in CR LF when known
    std::fprintf(stderr, "qel-server: Failed to start TCP/IP Server! Port %d: [%u] %s", port, error,
                 error_text.empty() ? "\n" : error_text.c_str());
    return false;
  }
  return true;
}

void CServiceInterfaces::Stop() {
  // The flag makes a second call, such as the destructor's after an explicit Stop, do nothing.
  if (!started_) return;
  started_ = false;
  // A result of 1 only shows the message; the stop goes on.
  if (listener_ && listener_->Stop() == 1) {
    ShowMessage("Error Stopping TCP/IP Accept thread!", true, IsServiceMode());
  }
  reverse_worker_.Stop();
  host_interface_.Stop();
  if (listener_) {
    listener_->SetShuttingDown();
    // The flag is set first; the reset then waits for the connections, after the host interface
    // has stopped.
    listener_.reset();  // waits until every connection has ended
  }
  Log(GetLogger(), "Interfaces Stopped.");
  (void)host_interface_.WaitForWorkers();  // those still running are logged
  CReverseWorker::LogUnfinishedReversals();
}

}  // namespace qel
