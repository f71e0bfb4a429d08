#include "app/desktop/DesktopWindow.h"

#include <QApplication>

#include "app/QELQuillonApp.h"
#include "app/desktop/MainWindow.h"

namespace qel {

CDesktopWindow::CDesktopWindow(CQELView& view, std::function<void()> on_closed) : frame_(&view) {
  frame_.SetClosedHandler(std::move(on_closed));
  // The frame's close ends the program, not the last window that happens to close (a
  // progress box closing while the frame sits in the tray, say).
  QApplication::setQuitOnLastWindowClosed(false);
  SetMainWindow(&frame_);
  frame_.show();
}

CDesktopWindow::~CDesktopWindow() { SetMainWindow(nullptr); }

std::unique_ptr<CAppWindow> MakeDesktopWindow(CQELView& view, std::function<void()> on_closed) {
  return std::make_unique<CDesktopWindow>(view, std::move(on_closed));
}

void InstallDesktopWindow(CQELQuillonApp& app) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    app.SetWindowMaker(MakeDesktopWindow);
}

}  // namespace qel
