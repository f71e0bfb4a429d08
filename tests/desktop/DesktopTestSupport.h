#pragma once

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/ViewWindow.h"
#include "app/desktop/MainFrame.h"
#include "app/desktop/TrafficList.h"
#include "foundation/MessageBoxes.h"

namespace qel::test {

// A person answering the program's questions in the given order (OK boxes take no answer),
// recording every text; past the script it answers No. Installed while it lives.
class ScriptedPrompter : public CPrompter {
 public:
  explicit ScriptedPrompter(std::deque<int> answers = {}) : answers_(std::move(answers)) {
    SetPrompter(this);
  }
  ~ScriptedPrompter() override { SetPrompter(nullptr); }
  int Prompt(const std::string& text, int kind) override {
    texts.push_back(text);
    if (kind == kAnswerOk) return kAnswerOk;
    if (answers_.empty()) return kAnswerNo;
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  std::vector<std::string> texts;

 private:
  std::deque<int> answers_;
};

// What the desktop glue does with the frame, as far as these tests need it: the view's
// titles go to the caption, its lines to the list; no progress box; the setup dialog is
// counted and closed with Cancel. Installed on the view while it lives.
class FrameViewWindow : public CViewWindow {
 public:
  FrameViewWindow(CQELView& view, CMainFrame& frame) : view_(view), frame_(frame) { view_.SetWindow(this); }
  ~FrameViewWindow() override { view_.SetWindow(nullptr); }
  void TitleChanged(const std::string& title) override { frame_.SetCaption(title); }
  void LineAdded(const std::string& line) override { frame_.GetTrafficList().AddLine(line); }
  std::unique_ptr<CProgressBox> OpenProgressBox() override { return nullptr; }
  bool RunSetupDialog() override {
    ++setup_runs;
    return false;
  }
  int setup_runs = 0;

 private:
  CQELView& view_;
  CMainFrame& frame_;
};

// The action of a menu of the frame's menu bar, by the two texts; nullptr when absent.
inline QAction* MenuCommand(QMainWindow& frame, const QString& menu_title, const QString& command) {
  for (QAction* menu_action : frame.menuBar()->actions()) {
    if (menu_action->text() != menu_title || menu_action->menu() == nullptr) continue;
    for (QAction* action : menu_action->menu()->actions()) {
      if (action->text() == command) return action;
    }
  }
  return nullptr;
}

// Runs the event loop until done() holds; false after the time (generous: it only keeps a
// broken test from hanging).
template <typename Done>
[[nodiscard]] bool EventsUntil(Done done, std::chrono::seconds timeout = std::chrono::seconds(60)) {
  return QTest::qWaitFor(done, static_cast<int>(std::chrono::milliseconds(timeout).count()));
}

}  // namespace qel::test
