#pragma once

#include <functional>
#include <memory>

#include "app/AppWindow.h"
#include "app/ViewWindow.h"
#include "app/desktop/MainFrame.h"

namespace qel {

class CQELQuillonApp;

// The desktop program's main window: the main frame around the traffic view, registered
// as the main window and shown while this lives. It is the view's window too: the view's
// title becomes the caption, its traffic lines go on top of the list, its starts and stops
// show a wait dialog, and its Setup command runs the setup dialog over the frame.
class CDesktopWindow : public CAppWindow, public CViewWindow {
 public:
  CDesktopWindow(CQELView& view, std::function<void()> on_closed);
  ~CDesktopWindow() override;

  void RequestClose() override { frame_.OnClose(); }
  CMainFrame& Frame() { return frame_; }

  void TitleChanged(const std::string& title) override { frame_.SetCaption(title); }
  void LineAdded(const std::string& line) override;
  std::unique_ptr<CProgressBox> OpenProgressBox() override;
  bool RunSetupDialog() override;

 private:
  CQELView& view_;
  CMainFrame frame_;
};

// The window maker of a desktop start (AppWindowMaker).
std::unique_ptr<CAppWindow> MakeDesktopWindow(CQELView& view, std::function<void()> on_closed);

// Gives the application object the desktop window maker when a QApplication runs (a
// QCoreApplication has no display to show a window on).
void InstallDesktopWindow(CQELQuillonApp& app);

}  // namespace qel
