#include "app/QELQuillonApp.h"

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "crypto/CryptoService.h"
#include "foundation/AppModes.h"
#include "foundation/ConfigStore.h"
#include "foundation/Logger.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramVersion.h"
#include "hostlink/SecurityProvider.h"
#include "hostlink/WaitWithMessagePump.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeFolder.h"
#include "platform/StopSignals.h"

namespace qel {

CQELQuillonApp theApp;

namespace {

constexpr char kCryptoFailureText[] =
    "Could Not Start Crypto API \r\nEnsure that 128 bit encryption is installed.- FATAL Error!!";
constexpr char kSecurityProviderFailureText[] =
    "Could Not Start SSPI \r\nEnsure that 128 bit encryption is installed.- FATAL Error!!";

void PrintError(const std::string& text) { std::fprintf(stderr, "qel-server: %s\n", text.c_str()); }

}  // namespace

bool CQELQuillonApp::InitInstance() {
  SetAppModes(AppModes{options_.service_mode, options_.launcher_mode});
  // From the start, so that a stop signal also ends a message the start-up shows.
  if (!WatchStopSignals()) {
    ReportFatal("cannot watch the stop signals", true);
    return false;
  }
  if (!TakeInstanceLock()) return false;
  SetMessagePump([] {
    QCoreApplication::processEvents();
    return true;
  });

  if (!MakeFolder(kLogDirectory, kLogDirectoryPermissions).IsOk()) {
    ShowMessage("Unable to create Log Directory - logging disabled!", false, IsServiceMode());
    PrintError("Unable to create Log Directory - logging disabled!");
  }
  g_configStore.Load();

  if (!g_cryptoService.Start()) {
    const std::string fault = g_cryptoService.GetStartFault();  // a refused key-material file, named plainly
    (void)g_cryptoService.Stop();  // always true
    ShowMessage(kCryptoFailureText, true, IsServiceMode());
    PrintError(fault.empty() ? kCryptoFailureText : fault);
    return false;
  }
  if (!g_securityProvider.Initialize()) {
    (void)g_securityProvider.Release();  // always true
    ReportFatal(kSecurityProviderFailureText, true);
    return false;
  }
  CQELView::Settings settings;
  settings.listener_port = options_.port;
  settings.max_connections = options_.max_connections;
  settings.max_login_connections = options_.max_login_connections;
  settings.max_pending = options_.max_pending;
  settings.drain_seconds = options_.drain_seconds;
  settings.max_workers = options_.max_workers;
  settings.runtime_folder = runtime_folder_;
  std::error_code error;
  settings.log_location = (std::filesystem::current_path(error) / kLogDirectory).string();
  view_ = std::make_unique<CQELView>(settings);
  view_->SetStartObserver([this](bool started) { OnStartFinished(started); });
  if (!IsServiceMode() && window_maker_) {
    window_ = window_maker_(*view_, [this] { OnWindowClosed(); });
    if (!window_) {
      PrintError("cannot make the main window");
      return false;
    }
  }
  view_->OnInitialUpdate();

  Log(GetLogger(), "Server Startup %s", kProgramVersion);
  started_ = true;
  return true;
}

int CQELQuillonApp::ExitInstance() {
  window_.reset();  // closed already; the view goes after it
  view_.reset();    // normally gone with the close request already; otherwise it stops what runs
  stop_signal_notifier_.reset();
  CloseStopSignalDescriptor(stop_signal_descriptor_);
  stop_signal_descriptor_ = -1;
  SetMessagePump({});
  (void)g_securityProvider.Release();  // always true; harmless when it never started
  (void)g_cryptoService.Stop();        // harmless when it never started
  // A process that found another instance running leaves that instance's log alone.
  const bool was_the_instance = instance_lock_.IsHeld();
  instance_lock_.Release();
  if (was_the_instance) Log(GetLogger(), "Server Shutdown . . .");
  return started_ ? 0 : 1;
}

void CQELQuillonApp::OnCloseRequest() {
  if (view_ && view_->IsBusy()) {
    close_pending_ = true;  // taken up when the start ends
    view_->RequestClose();
    return;
  }
  close_pending_ = false;
  if (window_) {
    window_->RequestClose();  // the same close as the window's Exit; OnWindowClosed ends the loop
    return;
  }
  if (view_ && view_->OnStopRequest() != 0) return;  // the user keeps the server running
  view_.reset();
  EndEventLoops();
}

void CQELQuillonApp::OnWindowClosed() { EndEventLoops(); }

void CQELQuillonApp::EndEventLoops() {
  // exit, not quit: quit does nothing before the main loop runs (a start-up message waiting
  // for its OK in a loop of its own) and would first ask every window to close.
  QCoreApplication::exit(0);
}

bool CQELQuillonApp::TakeInstanceLock() {
  Result<std::string> folder = ResolveRuntimeFolder(options_.lock_dir);
  if (!folder.IsOk()) {
    ReportFatal(folder.ErrorText(), true);
    return false;
  }
  runtime_folder_ = folder.TakeValue();
  const char* own_name = IsServiceMode() ? kServiceMutexName : kDesktopMutexName;
  const char* other_name = IsServiceMode() ? kDesktopMutexName : kServiceMutexName;
  bool service_variant = false;
  switch (instance_lock_.Acquire(runtime_folder_, own_name)) {
    case InstanceLock::Outcome::kFailed:
      ReportFatal("Cannot take the single-instance lock: " + instance_lock_.LastErrorText(), true);
      return false;
    case InstanceLock::Outcome::kHeldElsewhere:
      break;
    case InstanceLock::Outcome::kLocked: {
      InstanceLock other;  // only tried, released again at once
      switch (other.Acquire(runtime_folder_, other_name)) {
        case InstanceLock::Outcome::kLocked:
          return true;
        case InstanceLock::Outcome::kHeldElsewhere:
          service_variant = !IsServiceMode();
          break;
        case InstanceLock::Outcome::kFailed:
          instance_lock_.Release();
          ReportFatal("Cannot take the single-instance lock: " + other.LastErrorText(), true);
          return false;
      }
      break;
    }
  }
  // Another instance runs: a service instance ends without a word.
  instance_lock_.Release();
  if (!IsServiceMode()) {
    ShowMessage(service_variant ? kOnlyOneInstanceServiceText : kOnlyOneInstanceText, false, false);
  }
  return false;
}

void CQELQuillonApp::ReportFatal(const std::string& text, bool log) {
  ShowMessage(text, log, IsServiceMode());
  PrintError(text);
}

bool CQELQuillonApp::WatchStopSignals() {
  stop_signal_descriptor_ = OpenStopSignalDescriptor();
  if (stop_signal_descriptor_ < 0) return false;
  stop_signal_notifier_ = std::make_unique<QSocketNotifier>(stop_signal_descriptor_, QSocketNotifier::Read);
  QObject::connect(stop_signal_notifier_.get(), &QSocketNotifier::activated, stop_signal_notifier_.get(),
                   [this] {
                     const int signal_number = TakeStopSignal(stop_signal_descriptor_);
                     if (signal_number == 0) return;
                     // Another instance's log is left alone.
                     if (instance_lock_.IsHeld()) Log(GetLogger(), "Stop requested (signal %d)", signal_number);
                     OnCloseRequest();
                   });
  return true;
}

void CQELQuillonApp::OnStartFinished(bool started) {
  if (started) {
    std::printf("qel-server listening on port %d\n", view_->GetListenerPort());
    std::fflush(stdout);
  } else {
    PrintError("the interfaces did not start; the log in " + std::string(kLogDirectory) + " says why");
  }
  if (close_pending_) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { OnCloseRequest(); }, Qt::QueuedConnection);
  }
}

}  // namespace qel
