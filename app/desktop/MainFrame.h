#pragma once

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <string>

class QCloseEvent;
class QEvent;

namespace qel {

class CQELView;
class CTrafficList;

inline constexpr char kRequestsInProcessText[] =
    "There are requests in Process.\rAre you SURE you want to do this?\r\r";

// The main window: menus File (Exit), Setup (Setup Information) and Help (About), a
// toolbar with Setup and About, a status bar, the traffic list, and an icon in the
// system tray. Its caption is only what the traffic view writes. Closing it (File > Exit,
// Alt+F4, the window manager; the caption's close button is switched off where the window
// manager allows) asks the view to stop the interfaces first. With "GO TO SYSTEM TRAY
// WHEN MINIMIZED" = "Y", minimising hides it and a double-click on the tray icon brings it
// back (a single click, where the tray reports no double-clicks). User-interface thread
// only.
class CMainFrame : public QMainWindow {
 public:
  // The size the frame opens with: wide enough for a traffic line and the counter title.
  static constexpr int kInitialWidth = 720;
  static constexpr int kInitialHeight = 420;

  // view: the traffic view the frame shows and closes (nullptr: none); it must outlive
  // the frame. The tray icon is added at once.
  explicit CMainFrame(CQELView* view);
  ~CMainFrame() override;

  // The caption, as the traffic view writes it.
  void SetCaption(const std::string& caption);
  CTrafficList& GetTrafficList() { return *list_; }
  // Told once the frame has closed.
  void SetClosedHandler(std::function<void()> handler) { closed_handler_ = std::move(handler); }

  // The close: the view's stop request (it asks when clients are connected); refused
  // there, the question about requests in process; Yes (or a stop) removes the tray icon
  // and closes the frame, whatever still runs is stopped when the view goes. No keeps it
  // open with everything running. Without a view it closes at once. Ignored while a start
  // or a stop of the interfaces runs, and while a close is already asking.
  void OnClose();
  // A change of the window's state: minimised with the tray setting "Y" (and the icon in
  // a tray to come back from), the frame hides.
  void OnSize(bool minimised);
  // The tray icon was clicked: with the tray setting "Y", a double-click, or a single
  // (left) click where the tray cannot report a double-click, shows the frame normally,
  // raises and activates it; anything else does nothing.
  void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);
  // Adds (true) or removes the tray icon; true when the icon is shown in a tray.
  [[nodiscard]] bool UpdateTrayIcon(bool add);
  // The tray icon; nullptr once removed.
  QSystemTrayIcon* GetTrayIcon() const { return tray_icon_.get(); }

 protected:
  // True when the tray icon sits in a system tray, so a hidden frame can come back.
  virtual bool IsTrayIconShown() const;
  // True when the tray reports double-clicks on the icon: where Qt shows the icon in a
  // window of its own in an XEmbed tray, which receives every mouse event. A tray that
  // speaks the StatusNotifier protocol (KDE Plasma, GNOME's AppIndicator extension, most
  // Wayland desktops) reports single clicks only; so does every tray Qt cannot be seen
  // drawing in, so that a hidden frame can always come back.
  virtual bool TrayReportsDoubleClicks() const;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void CreateMenusAndBars();

  CQELView* const view_;
  CTrafficList* list_ = nullptr;  // owned by the frame as its central widget
  std::unique_ptr<QSystemTrayIcon> tray_icon_;
  std::function<void()> closed_handler_;
  bool closing_ = false;  // a close is asking its questions (they run the event loop)
  bool closed_ = false;   // the close went through: the frame's own close event is let pass
};

}  // namespace qel
