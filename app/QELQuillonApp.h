#pragma once

#include <QSocketNotifier>
#include <memory>
#include <string>

#include "app/AppOptions.h"
#include "app/AppWindow.h"
#include "app/TrafficView.h"
#include "platform/InstanceLock.h"

namespace qel {

inline constexpr char kDesktopMutexName[] = "Razoza\\QelVureroDorarurevTCPIP";
inline constexpr char kServiceMutexName[] = "Razoza\\QelVureroDorarurevTCPIP_SERVICE";
inline constexpr char kOnlyOneInstanceText[] =
    "Only one instance of QEL VureroDorarurev TCPIP may be run at a time!";
inline constexpr char kOnlyOneInstanceServiceText[] =
    "Only one instance of QEL VureroDorarurev TCPIP may be run at a time! The other instance is running as a "
    "Service.";
inline constexpr char kLogDirectory[] = "VELMORA_LOGS";
// The log folder: the server writes, its group reads (as the files' 0640 allows), nobody
// else enters, whatever the umask.
inline constexpr unsigned kLogDirectoryPermissions = 0750;

// The application object: process start-up and shut-down. InitInstance sets the two
// modes, makes sure this is the only instance (service and desktop instances exclude each
// other), prepares the log folder, loads the merchant configuration, starts the crypto
// service, makes the traffic view (in desktop mode with the main window around it, when a
// window maker is installed) and has it start the interfaces once the event loop runs. A
// stop signal becomes the close request (the view stops the interfaces; with a window, the
// window's own close) and ends the event loop; ExitInstance then releases what
// InitInstance took. Everything runs on the main thread, inside a QCoreApplication that
// exists from before InitInstance until after ExitInstance.
class CQELQuillonApp {
 public:
  CQELQuillonApp() = default;
  CQELQuillonApp(const CQELQuillonApp&) = delete;
  CQELQuillonApp& operator=(const CQELQuillonApp&) = delete;

  // The command line; before InitInstance.
  void SetOptions(const AppOptions& options) { options_ = options; }
  // Makes the main window of a desktop start; before InitInstance. Service mode makes none.
  void SetWindowMaker(AppWindowMaker maker) { window_maker_ = std::move(maker); }

  // The start-up sequence; false ends the process (ExitInstance still runs).
  [[nodiscard]] bool InitInstance();
  // The shut-down sequence; the process's exit code: 0 after a start-up that succeeded,
  // 1 otherwise.
  int ExitInstance();

  // The close request (a stop signal): the view's stop request, then the end of the
  // event loop; with a main window, the window's close, which ends the loop once the
  // window has closed. Refused, everything goes on; during a start or a stop it waits for
  // its end.
  void OnCloseRequest();

  bool IsServiceMode() const { return options_.service_mode; }
  bool IsLauncherMode() const { return options_.launcher_mode; }
  CQELView* GetView() const { return view_.get(); }
  const std::string& GetRuntimeFolder() const { return runtime_folder_; }

 private:
  [[nodiscard]] bool TakeInstanceLock();
  void ReportFatal(const std::string& text, bool log);
  [[nodiscard]] bool WatchStopSignals();
  void OnStartFinished(bool started);
  void OnWindowClosed();
  void EndEventLoops();

  AppOptions options_;
  std::string runtime_folder_;
  InstanceLock instance_lock_;
  bool started_ = false;  // InitInstance succeeded
  bool close_pending_ = false;
  int stop_signal_descriptor_ = -1;
  std::unique_ptr<QSocketNotifier> stop_signal_notifier_;
  std::unique_ptr<CQELView> view_;
  AppWindowMaker window_maker_;
  std::unique_ptr<CAppWindow> window_;  // desktop mode; destroyed before the view
};

// The one application object of the process.
extern CQELQuillonApp theApp;

}  // namespace qel
