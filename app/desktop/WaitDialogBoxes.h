#pragma once

#include <memory>
#include <string>

#include "app/ViewWindow.h"
#include "foundation/MessageBoxes.h"

namespace qel {

// The desktop program's messages and questions: each one a CWaitDialog placed with
// PlaceWaitDialog, given the text and answered by a click. Where no box can be built (no
// QApplication, or not its thread) a message is not shown (ShowMessage has logged it when
// asked) and a question takes its default at once. Installed with SetPrompter for a desktop
// run; user-interface thread only.
class CWaitDialogPrompter : public CPrompter {
 public:
  int Prompt(const std::string& text, int kind) override;
};

// The progress box of a start or a stop of the interfaces: a CWaitDialog opened without an
// owner (the main window takes no input meanwhile) under the wait cursor, both taken away
// when it is destroyed. nullptr when no box can be built. User-interface thread only.
std::unique_ptr<CProgressBox> OpenWaitProgressBox();

}  // namespace qel
