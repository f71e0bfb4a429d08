#pragma once

#include <memory>
#include <string>

namespace qel {

// A progress box shown while the interfaces start or stop: open while it lives; the main
// window takes no input meanwhile.
class CProgressBox {
 public:
  virtual ~CProgressBox() = default;
  virtual void SetText(const std::string& text) = 0;
};

// What a window makes of the traffic view: the desktop program installs one, service mode
// has none. Called on the view's (the user-interface) thread only.
class CViewWindow {
 public:
  virtual ~CViewWindow() = default;
  // The main window's caption changed (the view writes it; never a document name).
  virtual void TitleChanged(const std::string& title) = 0;
  // One time-stamped traffic line, to go on top of the list (at most 50, then the newest 25).
  virtual void LineAdded(const std::string& line) = 0;
  // Opens the progress box of a start or a stop.
  virtual std::unique_ptr<CProgressBox> OpenProgressBox() = 0;
  // Runs the setup dialog modally; true when it was closed with OK.
  [[nodiscard]] virtual bool RunSetupDialog() = 0;
};

}  // namespace qel
