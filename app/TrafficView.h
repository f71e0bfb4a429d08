#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "app/ClientShutdown.h"
#include "app/TrafficLines.h"
#include "app/TrafficQueue.h"
#include "app/ViewSnapshot.h"
#include "app/ViewWindow.h"
#include "clients/ClientListener.h"
#include "clients/PipeServerThread.h"
#include "hostlink/DialModemClient.h"
#include "hostlink/HostInterface.h"
#include "hostlink/ReverseWorker.h"

namespace qel {

// The traffic view: keeps the main window's title and the traffic lines, and owns every
// interface of the server, which it alone starts and stops, in order: the reversal worker,
// the host interface, the dial backup, the point-of-sale listener and, in launcher mode,
// the pipe query server, whose queries it answers from a published snapshot. It needs no
// window: a desktop window shows its title and lines. Everything runs on the thread that
// made it, inside that thread's Qt event loop; worker threads only post traffic messages
// (CTrafficQueue) and the query thread only reads the snapshot.
class CQELView {
 public:
  static constexpr int kTitleTimerMs = 500;
  static constexpr char kPipeNameSuffix[] = "_VelmoraAppDirectory";

  struct Settings {
    int listener_port = CClientListener::kDefaultPort;
    // The listener's client limits; 0 keeps its default.
    int max_connections = 0;
    int max_login_connections = 0;
    int max_pending = 0;
    int drain_seconds = 0;
    // The host link's request workers in flight at most; 0 keeps its default.
    int max_workers = 0;
    std::string runtime_folder;  // where the pipe lives
    std::string log_location;    // the answer to "APP LOG LOCATION"
    ClientStopWaits client_waits;
  };

  explicit CQELView(Settings settings);
  CQELView(const CQELView&) = delete;
  CQELView& operator=(const CQELView&) = delete;
  // Deletes the listener (its clients first), then stops whatever still runs.
  ~CQELView();

  // Posts the start of the interfaces to this thread's event loop.
  void OnInitialUpdate();
  // Starts every interface in order; a failed step is reported and the start ends (some
  // failures stop what had started). Always 0.
  int StartInterfaces();
  // Stops every interface in order and waits for the clients (bounded).
  void StopInterfaces();
  // The close request: asks (service mode: answers Yes) when clients are connected, then
  // stops the interfaces and, in launcher mode, the pipe query server. 1 when refused.
  [[nodiscard]] int OnStopRequest();

  void ShowOffline();
  void RefreshTitle();
  void AddTrafficLine(const std::string& text);

  const std::string& GetTitle() const { return title_; }
  const std::vector<std::string>& GetLines() const { return lines_.Lines(); }
  const CViewSnapshot& GetSnapshot() const { return snapshot_; }
  // The port the listener listens on; -1 without a listener.
  int GetListenerPort() const { return listener_ ? listener_->GetPort() : -1; }
  const CPipeServerThread& GetPipeServer() const { return pipe_server_; }

  // True while a start or a stop runs (the event loop may run inside them).
  bool IsBusy() const { return busy_; }
  // A close is waiting for the start to end: the host link's start-up test connection
  // ends at once, no later start step runs and a host connection retry is not asked again.
  // The close itself stops what runs once the start has ended.
  void RequestClose();
  // Told at the end of every start whether all interfaces run.
  void SetStartObserver(std::function<void(bool started)> observer) { start_observer_ = std::move(observer); }
  // The window that shows the view (nullptr: none, the default); it must outlive its
  // installation. Progress texts, the title and the lines go to it from then on.
  void SetWindow(CViewWindow* window) { window_ = window; }
  // The Setup command: runs the window's setup dialog; after OK the interfaces stop and
  // start again with the configuration the store holds. Without a window, nothing.
  void OnSetup();

 private:
  [[nodiscard]] bool RunStartSteps(bool service_mode, CProgressBox* box);
  std::unique_ptr<CProgressBox> OpenProgressBox();
  [[nodiscard]] bool StartHostInterface(bool service_mode);
  void StartPipeServer();
  void Progress(CProgressBox* box, const std::string& text);
  void SetTitle(const std::string& title);
  void TakeTrafficMessages();

  const Settings settings_;
  QObject context_;  // queued calls, the title timer and the traffic watch live on this thread
  CViewSnapshot snapshot_;
  CTrafficLines lines_;
  std::string title_;
  CTrafficQueue traffic_;
  std::unique_ptr<QSocketNotifier> traffic_notifier_;
  QTimer title_timer_;
  bool busy_ = false;
  bool close_requested_ = false;  // by RequestClose, until the start ends
  std::function<void(bool)> start_observer_;
  CViewWindow* window_ = nullptr;

  // The interfaces. The listener goes first when the view ends (its clients wait for
  // nothing else); the members are stopped before they are destroyed, in reverse order.
  std::unique_ptr<CClientListener> listener_;
  CReverseWorker reverse_worker_;
  CHostInterface host_interface_;
  CDialModemClient dial_client_;
  CPipeServerThread pipe_server_;
};

}  // namespace qel
