/*
 * Keeps both mode flags in atomics: SetAppModes stores them, and any thread reads them through the
 * getters without a lock.
 */
#include "foundation/AppModes.h"

#include <atomic>

namespace qel {
namespace {

std::atomic<bool> service_mode{false};
std::atomic<bool> launcher_mode{false};

}  // namespace

void SetAppModes(const AppModes& modes) {
  service_mode = modes.service_mode;
  launcher_mode = modes.launcher_mode;
}

bool IsServiceMode() { return service_mode; }
bool IsLauncherMode() { return launcher_mode; }

}  // namespace qel
