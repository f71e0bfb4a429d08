#pragma once

#include <string>

namespace qel {

// The command line of qel-server: --workdir DIR (logs, configuration, key store and
// key material; default the current directory), --port N (default 9000; 0 takes any
// free port), --lock-dir DIR (the folder of the single-instance locks and the query
// socket; default the user's runtime folder), and the two mode switches:
// "/started_as_service" (service mode), found as plain text anywhere on the command line,
// even inside a longer argument or an option's value; "/launcher" (launcher mode), only as
// a whole argument of its own where an option may stand (a path such as
// "/srv/launcher/qel" or the value of --lock-dir never switches it on). The client limits,
// for tests and small sites:
// --max-connections N (logged-in clients, default 200), --max-login-connections N
// (clients still in their login exchange, default 200), --max-pending N (requests one
// client may have waiting, default 500), --drain-s N (seconds a connection whose client
// has gone keeps waiting for its answers, default 300) and the host link's
// --max-workers N (requests in flight to the processor host at once, default 512). A
// limit can only be lowered: its default is also its highest value. 0 in a field keeps
// the default. A plain value.
struct AppOptions {
  std::string work_dir;
  int port = 9000;
  std::string lock_dir;
  bool service_mode = false;
  bool launcher_mode = false;
  int max_connections = 0;
  int max_login_connections = 0;
  int max_pending = 0;
  int drain_seconds = 0;
  int max_workers = 0;
};

inline constexpr char kServiceModeSwitch[] = "/started_as_service";
inline constexpr char kLauncherModeSwitch[] = "/launcher";
inline constexpr char kUsageText[] =
    "usage: qel-server [/started_as_service] [/launcher] [--workdir DIR] [--port N] [--lock-dir DIR] "
    "[--max-connections N] [--max-login-connections N] [--max-pending N] [--drain-s N] [--max-workers N]";

// False, with the reason in error_text (the value, the option and its range), for an
// unknown option, a missing value, a port outside 0..65535 or a limit outside 1..its
// default. An argument that is "/launcher" or holds "/started_as_service" is no option.
[[nodiscard]] bool ParseAppOptions(int argc, const char* const* argv, AppOptions& options, std::string& error_text);

}  // namespace qel
