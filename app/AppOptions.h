#pragma once

#include <string>

namespace qel {

// The command line of qel-server: --workdir DIR (logs, configuration, key store and
// key material; default the current directory) and --port N (default 9000; 0 takes
// any free port). A plain value.
struct AppOptions {
  std::string work_dir;
  int port = 9000;
};

inline constexpr char kUsageText[] = "usage: qel-server [--workdir DIR] [--port N]";

// False, with the reason in error_text, for an unknown option, a missing value or a
// port outside 0..65535.
bool ParseAppOptions(int argc, const char* const* argv, AppOptions& options, std::string& error_text);

}  // namespace qel
