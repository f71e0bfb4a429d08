#include "app/desktop/DesktopWindow.h"

#include <QApplication>

#include "app/QELQuillonApp.h"
#include "app/desktop/MainWindow.h"
#include "app/desktop/SetupParametersDlg.h"
#include "app/desktop/TrafficList.h"
#include "app/desktop/WaitDialogBoxes.h"

namespace qel {

CDesktopWindow::CDesktopWindow(CQELView& view, std::function<void()> on_closed) : view_(view), frame_(&view) {
  frame_.SetClosedHandler(std::move(on_closed));
  // The frame's close ends the program, not the last window that happens to close (a
  // progress box closing while the frame sits in the tray, say).
  QApplication::setQuitOnLastWindowClosed(false);
  SetMainWindow(&frame_);
  for (auto line = view.GetLines().rbegin(); line != view.GetLines().rend(); ++line) LineAdded(*line);
  view_.SetWindow(this);
  frame_.show();
}

CDesktopWindow::~CDesktopWindow() {
  view_.SetWindow(nullptr);
  SetMainWindow(nullptr);
}

void CDesktopWindow::LineAdded(const std::string& line) { frame_.GetTrafficList().AddLine(line); }

std::unique_ptr<CProgressBox> CDesktopWindow::OpenProgressBox() { return OpenWaitProgressBox(); }

bool CDesktopWindow::RunSetupDialog() { return RunSetupParametersDialog(&frame_); }

std::unique_ptr<CAppWindow> MakeDesktopWindow(CQELView& view, std::function<void()> on_closed) {
  return std::make_unique<CDesktopWindow>(view, std::move(on_closed));
}

void InstallDesktopWindow(CQELQuillonApp& app) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    app.SetWindowMaker(MakeDesktopWindow);
}

}  // namespace qel
