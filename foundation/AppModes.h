#pragma once

namespace qel {

// The two process-wide switches of the program. Service mode: started by a service
// wrapper, nobody to answer, so messages are only logged and questions take their
// default. Launcher mode: started by a launching program, which queries the server over
// the pipe; a failed dial-backup start or start-up host connection is only logged.
// Written once at the very start of start-up and read from any thread without a lock.
struct AppModes {
  bool service_mode = false;
  bool launcher_mode = false;
};

void SetAppModes(const AppModes& modes);
bool IsServiceMode();
bool IsLauncherMode();

}  // namespace qel
