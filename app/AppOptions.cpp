#include "app/AppOptions.h"

#include <charconv>

namespace qel {
namespace {

bool HoldsSwitch(const std::string& argument) {
  return argument.find(kServiceModeSwitch) != std::string::npos ||
         argument.find(kLauncherModeSwitch) != std::string::npos;
}

}  // namespace

bool ParseAppOptions(int argc, const char* const* argv, AppOptions& options, std::string& error_text) {
  std::string command_line;
  for (int i = 1; i < argc; ++i) command_line += std::string(i > 1 ? " " : "") + argv[i];
  options.service_mode = command_line.find(kServiceModeSwitch) != std::string::npos;
  options.launcher_mode = command_line.find(kLauncherModeSwitch) != std::string::npos;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name != "--workdir" && name != "--port" && name != "--lock-dir") {
      if (HoldsSwitch(name)) continue;
      error_text = "unknown option " + name;
      return false;
    }
    if (i + 1 >= argc) {
      error_text = "missing value for " + name;
      return false;
    }
    const std::string value = argv[++i];
    if (name == "--workdir") {
      options.work_dir = value;
      continue;
    }
    if (name == "--lock-dir") {
      options.lock_dir = value;
      continue;
    }
    int port = -1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (error != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
      error_text = "invalid port " + value;
      return false;
    }
    options.port = port;
  }
  return true;
}

}  // namespace qel
