#pragma once

class QWidget;

namespace qel {

// The user-interface thread's main window: none before the main frame exists and after it
// is gone. Dialogs take it as their owner and look at whether it is visible.
QWidget* GetMainWindow();
void SetMainWindow(QWidget* window);

}  // namespace qel
