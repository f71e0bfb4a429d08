/*
 * Starts and stops the server's interfaces from the view's thread and turns traffic messages into
 * the window title and the traffic lines. StartInterfaces runs RunStartSteps in a fixed order,
 * checking close_requested_ between steps, and tells the start observer the outcome;
 * StopInterfaces stops in its own order, then logs what was left unfinished. BusyScope marks both
 * as running, since the event loop may run inside them. Worker messages arrive through traffic_'s
 * descriptor or the title timer's poll, and every title or line change is copied into snapshot_
 * for the pipe query thread and passed to the window when one is set.
 */
#include "app/TrafficView.h"

#include <new>

#include "app/ConfigurationCheck.h"
#include "app/UndeliveredAnswers.h"
#include "foundation/AppModes.h"
#include "foundation/ConfigStore.h"
#include "foundation/Logger.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ParamIndex.h"
#include "foundation/ParamSettings.h"
#include "foundation/ProgramVersion.h"
#include "hostlink/HostList.h"
#include "hostlink/ProcessorSettings.h"
#include "platform/BoundedThread.h"
#include "platform/LocalTime.h"
#include "platform/RuntimeFolder.h"
#include "processor/HostText.h"
#include "transaction/TransactionStore.h"

namespace qel {
namespace {

// A transport method equal to this skips ConfigureHostLink in RunStartSteps; the other start steps
// still run.
constexpr long long kDialOnly = 2;

std::string PartnerName() {
  return g_configStore.GetParamSettings().GetParamSet().GetValue(ParamIndex::kPartnerName);
}

// Marks a start or a stop as running for its whole scope (they may nest).
class BusyScope {
 public:
  // Restoring the saved value, not false, keeps busy_ set for an outer start when a stop runs
  // inside it, as the start's failure paths do.
  explicit BusyScope(bool& busy) : busy_(busy), was_busy_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = was_busy_; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
  const bool was_busy_;
};

// The options accept only limits from 1 to the defaults, which the listener takes.
void SetClientLimits(CClientListener& listener, const CQELView::Settings& settings) {
  // Only positive settings are applied, so 0 keeps the listener's own limit; the setters' results
  // are discarded.
  if (settings.max_connections > 0) (void)listener.SetMaxConnections(settings.max_connections);
  if (settings.max_login_connections > 0)
    (void)listener.SetMaxOpeningConnections(settings.max_login_connections);
  ClientSessionLimits limits;
  if (settings.max_pending > 0) limits.max_pending = static_cast<std::size_t>(settings.max_pending);
  if (settings.drain_seconds > 0) limits.drain = std::chrono::seconds(settings.drain_seconds);
  listener.SetSessionLimits(limits);
}

HostLinkLimits HostLimits(const CQELView::Settings& settings) {
  HostLinkLimits limits;
  if (settings.max_workers > 0) limits.max_workers = settings.max_workers;
  return limits;
}

}  // namespace

// host_interface_ reads settings_, not the moved-from parameter; this holds because settings_ is
// declared, and so initialised, before host_interface_.
CQELView::CQELView(Settings settings) : settings_(std::move(settings)), host_interface_(HostLimits(settings_)) {
  SetTitle(kApplicationTitle);
  snapshot_.SetLogLocation(settings_.log_location);
  // Without a descriptor no notifier is made, and RefreshTitle's poll on every timer tick takes
  // the messages instead.
  if (traffic_.Descriptor() >= 0) {
    traffic_notifier_ = std::make_unique<QSocketNotifier>(traffic_.Descriptor(), QSocketNotifier::Read);
    QObject::connect(traffic_notifier_.get(), &QSocketNotifier::activated, &context_,
                     [this] { TakeTrafficMessages(); });
  }
  title_timer_.setInterval(kTitleTimerMs);
  QObject::connect(&title_timer_, &QTimer::timeout, &context_, [this] { RefreshTitle(); });
  SetTrafficSink(&traffic_);
}

CQELView::~CQELView() {
  title_timer_.stop();
  if (listener_) {
    // Closed without the orderly stop: the clients are still told and waited for (bounded).
    (void)listener_->Stop();  // the accept thread ends either way
    ClientStopWaits waits = settings_.client_waits;
    waits.watch = std::chrono::milliseconds(0);
    (void)EndClientConnections(*listener_, waits);  // gives up by itself, logging it
    listener_.reset();
  }
  if (pipe_server_.IsRunning()) (void)pipe_server_.Stop();  // ends with the view either way
  dial_client_.Stop();                                      // nothing to do when it never started
  (void)host_interface_.Stop();                             // always true
  (void)reverse_worker_.Stop();                             // always true
  SetTrafficSink(nullptr);
}

void CQELView::OnInitialUpdate() {
  QMetaObject::invokeMethod(
      &context_, [this] { StartInterfaces(); }, Qt::QueuedConnection);
}

int CQELView::StartInterfaces() {
  BusyScope busy(busy_);
  QMetaObject::invokeMethod(
      &context_, [this] { ShowOffline(); }, Qt::QueuedConnection);
  // Started only when not already running, so a restart from Setup keeps the pipe server that
  // runs.
  if (IsLauncherMode() && !pipe_server_.IsRunning() && !close_requested_) StartPipeServer();
  bool started = false;
  {
    const std::unique_ptr<CProgressBox> box = OpenProgressBox();
    started = RunStartSteps(IsServiceMode(), box.get());
  }
  close_requested_ = false;  // a close that waited for this start runs after it (the observer)
  if (start_observer_) start_observer_(started);
  return 0;
}

// A close requested meanwhile ends the start before its next step; the close stops what
// had started.
bool CQELView::RunStartSteps(bool service_mode, CProgressBox* box) {
  if (!CheckConfiguration()) return false;
  const CParamSet params = g_configStore.GetParamSettings().GetParamSet();
  if (ParamIsYes(params, ParamIndex::kUseMultipleMerchantIds)) {
    Log(GetLogger(), "Additional Merchant ids :%d",
        static_cast<int>(ParamNumber(params, ParamIndex::kNumberOfAdditionalMerchantIds)));
  } else {
    Log(GetLogger(), "Additional Merchant ids :0");
  }
  // Emptied at each start; whatever a previous stop left there was logged by that stop.
  g_transactionStore.Clear();
  g_hostList.Reset(!ParamIsYes(params, ParamIndex::kUseSecondaryHostUrlFirst));
  const long long transport = ParamNumber(params, ParamIndex::kTransportMethod);
  if (transport != kDialOnly) {
    // The processor's endpoints and trust anchors (processor.conf); nothing runs yet.
    const Status configured = ConfigureHostLink();
    // Nothing runs yet, so a configuration failure returns without StopInterfaces.
    if (!configured.IsOk()) {
      ShowMessage(configured.ErrorText(), true, service_mode);
      return false;
    }
  }

  // Checked before each step: a close requested during the previous step ends the start here, and
  // what already runs is left for the close to stop.
  if (close_requested_) return false;
  Progress(box, "Starting the Server Transaction Reversal Thread ...");
  if (!reverse_worker_.Start()) {
    ShowMessage("Failed to Server Transaction Reversal Thread!", true, service_mode);
    return false;
  }
  if (close_requested_) return false;
  Progress(box, "Attempting to Connect to VureroDorarurev (ZUD) ...");
  if (!StartHostInterface(service_mode)) {
    StopInterfaces();
    return false;
  }

  if (close_requested_) return false;
  if (transport == 1 || transport == 2) {
    Progress(box, "Starting Dial Backup Support...");
    if (!dial_client_.Start(static_cast<int>(ParamNumber(params, ParamIndex::kModemComPort)))) {
      const std::string error_text = dial_client_.GetLastErrorText();
      // In launcher mode a dial backup failure is only logged and the start goes on without it;
      // otherwise it is shown and everything stops.
      if (IsLauncherMode()) {
        Log(GetLogger(), "%s", error_text.c_str());
      } else {
        ShowMessage(error_text, true, service_mode);
        StopInterfaces();
        return false;
      }
    }
  }

  if (close_requested_) return false;
  Progress(box, "Initializing Client TCP/IP Interface....");
  // An existing listener is kept; nothrow new turns an allocation failure into the null pointer
  // checked next.
  if (!listener_) listener_.reset(new (std::nothrow) CClientListener());
  if (!listener_) {
    StopInterfaces();
    ShowMessage("Failed to Allocate memory for TCP/IP Server!", true, service_mode);
    return false;
  }
  SetClientLimits(*listener_, settings_);
  // Any non-zero result fails; the listener is dropped before StopInterfaces, so that stop neither
  // stops its accept thread nor ends its clients.
  if (const int result = listener_->Start(settings_.listener_port); result != 0) {
    ShowMessage("Failed to start TCP/IP Server!", false, service_mode);
    listener_.reset();
    StopInterfaces();
    Log(GetLogger(), "Failed to initialize TCP/IP Server interface return code: %d.", result);
    return false;
  }
  Log(GetLogger(), "TCP/IP Server initialized successfully.");
  // The title timer runs only after a complete start; StopInterfaces stops it first of all.
  title_timer_.start();
  Log(GetLogger(), "Interfaces initialized successfully.");
  return true;
}

bool CQELView::StartHostInterface(bool service_mode) {
  // Retries until the host interface starts or the answer is No; the default answer is No in
  // service mode and Yes otherwise.
  while (!host_interface_.Start()) {
    // A close that waits for this start answers the question No.
    const int answer = close_requested_ ? kAnswerNo
                                        : AskYesNo(host_interface_.GetLastErrorText() + "\r\n   Retry?",
                                                   service_mode, service_mode ? kAnswerNo : kAnswerYes);
    if (answer == kAnswerNo) return false;
  }
  return true;
}

void CQELView::RequestClose() {
  close_requested_ = true;
  // Ends a start-up test connection in progress, so StartHostInterface's loop reaches
  // close_requested_ without waiting for it.
  host_interface_.CancelStart();
}

void CQELView::StopInterfaces() {
  BusyScope busy(busy_);
  title_timer_.stop();
  const bool service_mode = IsServiceMode();
  const std::unique_ptr<CProgressBox> box = OpenProgressBox();
  // The order: new clients are refused first, then the workers that make answers stop, and only
  // then are the remaining clients ended and waited for.
  Progress(box.get(), "Stopping New Client Connections ...");
  if (listener_ && listener_->Stop() == 1) {
    ShowMessage("Error Stopping TCP/IP Accept thread!", true, service_mode);
  }
  Progress(box.get(), "Shutting down the Server Transaction Reversal Thread ...");
  (void)reverse_worker_.Stop();  // always true
  Progress(box.get(), "Shutting down VURERODORARUREV Interface ...");
  (void)host_interface_.Stop();  // always true; it drains the requests in flight
  Progress(box.get(), "Shutting down Dial Backup...");
  dial_client_.Stop();  // nothing to do when it never started
  Progress(box.get(), "Shutting down Clients...");
  if (listener_) {
    (void)EndClientConnections(*listener_, settings_.client_waits);  // a give-up is logged there
    listener_.reset();
  }
  Log(GetLogger(), "Interfaces Stopped.");
  // What nothing will complete any more: the store is in memory only.
  if (!host_interface_.WaitForWorkers()) NoteThreadLeftRunning();  // each is logged there
  LogUndeliveredAnswers();
  CReverseWorker::LogUnfinishedReversals();
}

int CQELView::OnStopRequest() {
  // Asks only when a listener has connections; a No leaves everything running and returns 1.
  if (listener_ && listener_->GetConnectionCount() != 0 &&
      AskYesNo("There are Client connections in Process.\rAre you SURE you want to do this?", IsServiceMode(),
               kAnswerYes) == kAnswerNo) {
    return 1;
  }
  StopInterfaces();
  if (IsLauncherMode()) (void)pipe_server_.Stop();  // false only when it never ran
  return 0;
}

void CQELView::ShowOffline() { SetTitle(OfflineTitle(PartnerName())); }

void CQELView::RefreshTitle() {
  TakeTrafficMessages();  // in case the system gave the queue no descriptor to watch
  // Without a listener, before a complete start or after a stop, the title keeps its last text,
  // such as the offline one.
  if (!listener_) return;
  SetTitle(CounterTitle(PartnerName(), g_transactionStore.Count(), listener_->GetConnectionCount(),
                        CurrentLocalTime()));
}

void CQELView::AddTrafficLine(const std::string& text) {
  const std::string line = TrafficLineText(text, CurrentLocalTime());
  lines_.Add(line);
  // The whole list is republished after each Add, so the query thread sees the list as trimmed.
  snapshot_.SetLines(lines_.Lines());
  if (window_) window_->LineAdded(line);
}

void CQELView::StartPipeServer() {
  // The pipe name is built from this process's id, so each running instance gets its own pipe.
  const std::string name =
      EncodeNumberAsLetters(static_cast<std::uint32_t>(CurrentProcessId())) + kPipeNameSuffix;
  pipe_server_.SetFolder(settings_.runtime_folder);
  pipe_server_.SetSecure(true);
  pipe_server_.SetUserData(&snapshot_);
  pipe_server_.SetCallback(AnswerPipeQuery);
  if (!pipe_server_.Start(name)) {
    Log(GetLogger(), "Failed to initialize Pipe Server. Interface return code: %d.",
        pipe_server_.GetLastError());
  }
}

void CQELView::OnSetup() {
  if (!window_ || !window_->RunSetupDialog()) return;
  StopInterfaces();
  StartInterfaces();
}

std::unique_ptr<CProgressBox> CQELView::OpenProgressBox() {
  return window_ ? window_->OpenProgressBox() : nullptr;
}

void CQELView::Progress(CProgressBox* box, const std::string& text) {
  if (box) box->SetText(text);
}

void CQELView::SetTitle(const std::string& title) {
  title_ = title;
  snapshot_.SetCaption(title);
  if (window_) window_->TitleChanged(title);
}

void CQELView::TakeTrafficMessages() {
  // Take empties the queue at once, so each message is handled once even when the notifier and the
  // timer both fire.
  for (const int message : traffic_.Take()) {
    const std::string text = TrafficMessageText(message);
    if (!text.empty()) AddTrafficLine(text);
  }
}

}  // namespace qel
