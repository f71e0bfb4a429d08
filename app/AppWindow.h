#pragma once

#include <functional>
#include <memory>

namespace qel {

class CQELView;

// The main window of a desktop start as the application object sees it (this folder has no
// widgets): InitInstance makes it around the traffic view and shows it, a stop signal asks
// it to close the way its own Exit command does, and ExitInstance destroys it before the
// view. The desktop library implements it; main.cpp installs the maker. User-interface
// thread only.
class CAppWindow {
 public:
  virtual ~CAppWindow() = default;
  // The window's close: the view's stop request and the questions that go with it. When
  // the window closes it calls the closed handler it was made with; refused, it stays.
  virtual void RequestClose() = 0;
};

// Makes and shows the main window with the view in it; on_closed is called once the
// window has closed (it ends the event loop). nullptr when the window cannot be made.
using AppWindowMaker =
    std::function<std::unique_ptr<CAppWindow>(CQELView& view, std::function<void()> on_closed)>;

}  // namespace qel
