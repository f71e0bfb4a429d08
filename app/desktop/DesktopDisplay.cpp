/*
 * True when any of three display or Qt platform variables is set and non-empty.
 */
#include "app/desktop/DesktopDisplay.h"

#include <QtGlobal>

namespace qel {

bool DesktopDisplayNamed() {
  return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace qel
