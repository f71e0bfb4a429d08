// The host interface's life: start (with the start-up test connection), the host
// thread's loop, and the stop with its drain of the requests in flight.
#include "hostlink/HostInterface.h"

#include <string>
#include <utility>

#include "foundation/AppModes.h"
#include "foundation/ConfigStore.h"
#include "foundation/Logger.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ParamIndex.h"
#include "hostlink/HostEvents.h"
#include "hostlink/HostInterfaceState.h"
#include "hostlink/HostSslSession.h"
#include "hostlink/WaitWithMessagePump.h"
#include "processor/HostText.h"

namespace qel {
namespace {

constexpr char kThreadStartFailed[] =
    "The VureroDorarurev Processing thread could NOT be started.\r\nThis error is FATAL!";
constexpr char kConnectFailed[] = "Failed to Connect to Razoza Advantage Gateway!\r\n";
constexpr long long kDialOnly = 2;

int Milliseconds(std::chrono::milliseconds duration) { return static_cast<int>(duration.count()); }

// Twice the connect time-out of the settings: a session may try both hosts.
std::chrono::milliseconds TwoConnectTimeouts() {
  const CParamSet params = g_configStore.GetParamSettings().GetParamSet();
  return std::chrono::seconds(2 * ParamNumber(params, ParamIndex::kIpConnectTimeout));
}

}  // namespace

CHostInterface::CHostInterface(HostLinkLimits limits)
    : shared_(std::make_shared<Shared>(std::move(limits))) {}

CHostInterface::~CHostInterface() { Stop(); }

bool CHostInterface::Start() {
  if (host_thread_.IsAttached()) Stop();
  run_ = std::make_shared<ThreadRun>();  // failed, started and stop all clear
  g_hostShutdownEvent.Reset();
  if (!host_thread_.Start([shared = shared_, run = run_] { HostThreadMain(shared, run); })) {
    ShowMessage(kThreadStartFailed, true, IsServiceMode());
    return false;
  }
  Event* const events[] = {&run_->failed, &run_->started, &run_->stop};
  const std::chrono::milliseconds wait = StartWait();
  starting_ = true;
  const int result = WaitWithMessagePump(events, wait);
  starting_ = false;
  if (result == 1) return true;
  if (result != kWaitTimedOut) {
    Stop();
    return false;
  }
  const std::string text = std::string(kConnectFailed) +
                           "The VureroDorarurev Processing thread did not start within " +
                           std::to_string(Milliseconds(wait)) + " ms.";
  Log(GetLogger(), "%s", text.c_str());
  Stop();
  // The reason stays this one, whatever the abandoned thread still writes into its own run.
  run_ = std::make_shared<ThreadRun>();
  run_->SetLastErrorText(text);
  return false;
}

bool CHostInterface::Stop() {
  g_hostShutdownEvent.Set();
  (void)shared_->sequences.WaitUntilEmpty(shared_->limits.drain);  // those still running finish alone
  shared_->sequences.Clear();
  if (run_) run_->stop.Set();
  if (host_thread_.IsAttached() && !host_thread_.JoinWithin(shared_->limits.thread_end_wait)) {
    Log(GetLogger(), "The VureroDorarurev Processing thread did not end within %d ms.",
        Milliseconds(shared_->limits.thread_end_wait));
  }
  if (run_) run_->started.Reset();
  return true;
}

void CHostInterface::CancelStart() {
  if (!starting_) return;
  g_hostShutdownEvent.Set();
  run_->stop.Set();
}

std::string CHostInterface::GetLastErrorText() const {
  return run_ ? run_->GetLastErrorText() : std::string();
}

int CHostInterface::WorkersInFlight() const { return shared_->workers.Count(); }

bool CHostInterface::WaitForWorkers() const {
  if (shared_->workers.WaitUntilNone(TwoConnectTimeouts() + kWorkerEndMargin)) return true;
  Log(GetLogger(), "%d request worker(s) of the VureroDorarurev Interface still running.",
      shared_->workers.Count());
  return false;
}

std::chrono::milliseconds CHostInterface::StartWait() const {
  return shared_->limits.start_wait.value_or(TwoConnectTimeouts() + kStartWaitMargin);
}

void CHostInterface::HostThreadMain(const std::shared_ptr<Shared>& shared,
                                    const std::shared_ptr<ThreadRun>& run) {
  const CParamSet params = g_configStore.GetParamSettings().GetParamSet();
  if (ParamNumber(params, ParamIndex::kTransportMethod) != kDialOnly &&
      !ParamIsYes(params, ParamIndex::kDoNotConnectToHostOnStartup)) {
    CHostSslSession session;
    if (!session.ConnectToHost(true)) {
      const std::string text = kConnectFailed + session.GetErrorText();
      if (!IsLauncherMode()) {
        run->SetLastErrorText(text);
        run->failed.Set();
        return;
      }
      Log(GetLogger(), "%s", text.c_str());
    }
    session.Disconnect();
  }
  run->started.Set();
  CRequestList snapshot;
  bool stopped = false;
  for (;;) {
    g_transactionStore.CopyAll(snapshot);
    ApplyCancels(snapshot);
    DispatchNewRequests(shared, snapshot);
    if (stopped) return;
    // One more pass after the stop: the host link refuses by then (g_hostShutdownEvent),
    // so every request still queued is settled (4027) before the clients are told.
    stopped = run->stop.Wait(kPassInterval);
  }
}

}  // namespace qel
