#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>

#include "app/desktop/SetupParametersDlg.h"

namespace qel::test {

// A person at the Setup dialog: runs it as the Setup command does (RunSetupParametersDialog)
// and, once it is on screen, ends it with close (a click on OK, Escape, the close box).
// Returns what the dialog answered.
inline bool RunSetupDialogAndClose(const std::function<void(CSetupParametersDlg&)>& close) {
  bool closed = false;
  std::function<void()> close_when_shown = [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<CSetupParametersDlg*>(window);
      if (dialog && dialog->isVisible()) {
        closed = true;
        close(*dialog);
        return;
      }
    }
    QTimer::singleShot(10, close_when_shown);  // not shown yet: look again from the dialog's loop
  };
  QTimer::singleShot(0, close_when_shown);
  const bool ok = RunSetupParametersDialog(nullptr);
  EXPECT_TRUE(closed);
  return ok;
}

}  // namespace qel::test
