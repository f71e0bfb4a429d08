#pragma once

#include <functional>
#include <memory>

#include "app/AppWindow.h"
#include "app/desktop/MainFrame.h"

namespace qel {

class CQELQuillonApp;

// The desktop program's main window as the application object sees it: the main frame
// around the traffic view, registered as the main window and shown while this lives.
class CDesktopWindow : public CAppWindow {
 public:
  CDesktopWindow(CQELView& view, std::function<void()> on_closed);
  ~CDesktopWindow() override;

  void RequestClose() override { frame_.OnClose(); }
  CMainFrame& Frame() { return frame_; }

 private:
  CMainFrame frame_;
};

// The window maker of a desktop start (AppWindowMaker).
std::unique_ptr<CAppWindow> MakeDesktopWindow(CQELView& view, std::function<void()> on_closed);

// Gives the application object the desktop window maker when a QApplication runs (a
// QCoreApplication has no display to show a window on).
void InstallDesktopWindow(CQELQuillonApp& app);

}  // namespace qel
