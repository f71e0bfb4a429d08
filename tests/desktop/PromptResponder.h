#pragma once

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/desktop/WaitDialog.h"

namespace qel::test {

inline QPushButton* Button(const CWaitDialog& dialog, const char* name) {
  return dialog.findChild<QPushButton*>(name);
}
inline QLabel* Label(const CWaitDialog& dialog, const char* name) { return dialog.findChild<QLabel*>(name); }

// A left click in the middle of a button, as a person's mouse makes it.
inline void Click(const CWaitDialog& dialog, const char* name) {
  QTest::mouseClick(Button(dialog, name), Qt::LeftButton);
}

// Every wait dialog of the program, shown or not.
inline std::vector<CWaitDialog*> WaitDialogs() {
  std::vector<CWaitDialog*> dialogs;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = dynamic_cast<CWaitDialog*>(widget)) dialogs.push_back(dialog);
  }
  return dialogs;
}

// True while the dialog runs a prompt (its No/OK button is up), on the screen or not.
inline bool RunsPrompt(const CWaitDialog& dialog) {
  return Button(dialog, CWaitDialog::kNoName)->isVisibleTo(&dialog);
}

// The wait dialog that shows a prompt on the screen now; nullptr when none does.
inline CWaitDialog* ShownPrompt() {
  for (CWaitDialog* dialog : WaitDialogs()) {
    if (dialog->isVisible() && RunsPrompt(*dialog)) return dialog;
  }
  return nullptr;
}

// What a person saw of a prompt.
struct SeenPrompt {
  QString text;
  QString caption;
  bool has_caption_bar = false;
  bool yes_shown = false;
  QString no_text;
  const char* default_button = nullptr;  // kYesName, kNoName or nullptr
  bool please_wait_shown = false;
};

inline SeenPrompt Look(const CWaitDialog& dialog) {
  SeenPrompt seen;
  seen.text = Label(dialog, CWaitDialog::kMessageName)->text();
  seen.caption = dialog.windowTitle();
  seen.has_caption_bar = dialog.windowFlags().testFlag(Qt::WindowTitleHint) &&
                         !dialog.windowFlags().testFlag(Qt::FramelessWindowHint);
  seen.yes_shown = Button(dialog, CWaitDialog::kYesName)->isVisible();
  seen.no_text = Button(dialog, CWaitDialog::kNoName)->text();
  for (const char* name : {CWaitDialog::kYesName, CWaitDialog::kNoName}) {
    if (Button(dialog, name)->isDefault()) seen.default_button = name;
  }
  seen.please_wait_shown = Label(dialog, CWaitDialog::kPleaseWaitName)->isVisible();
  return seen;
}

// Plays the person in front of the screen while the test's thread runs a prompt: every
// few milliseconds (the prompt's loop runs its timer) it looks for a prompt on the screen,
// notes what it shows the first time, and calls the action with it until the action says
// it has answered. A prompt still running after the time limit (on the screen or not) is
// closed the way the application closes its windows when it quits, which ends a prompt
// with its kind (and when that does not end it, the thread's loops are told to end), so a
// broken test fails instead of waiting forever; timed_out then tells.
class PromptResponder {
 public:
  // Returns true once it has answered this prompt.
  using Action = std::function<bool(CWaitDialog&)>;

  explicit PromptResponder(Action action, std::chrono::seconds limit = std::chrono::seconds(30))
      : action_(std::move(action)), deadline_(std::chrono::steady_clock::now() + limit) {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Look(); });
    timer_.start(5);
  }

  // Answers every prompt with a click on the button.
  static PromptResponder Clicking(const char* name) {
    return PromptResponder([name](CWaitDialog& dialog) {
      Click(dialog, name);
      return true;
    });
  }

  std::vector<SeenPrompt> seen;
  bool timed_out = false;

 private:
  void Look() {
    if (std::chrono::steady_clock::now() > deadline_) {
      for (CWaitDialog* running : WaitDialogs()) {
        if (!RunsPrompt(*running)) continue;
        // A prompt that its close did not end either: end every loop of the thread.
        if (timed_out) QCoreApplication::exit(1);
        timed_out = true;
        running->close();  // shown or not
      }
      return;
    }
    CWaitDialog* dialog = ShownPrompt();
    if (dialog == nullptr) return;
    if (dialog->property("answered").toBool()) return;  // its click is being taken
    if (!dialog->property("seen").toBool()) {
      dialog->setProperty("seen", true);
      seen.push_back(test::Look(*dialog));
    }
    if (action_(*dialog)) dialog->setProperty("answered", true);
  }

  Action action_;
  std::chrono::steady_clock::time_point deadline_;
  QTimer timer_;
};

}  // namespace qel::test
