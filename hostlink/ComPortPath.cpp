#include "hostlink/ComPortPath.h"

#include <sstream>

#include "platform/FileSystem.h"

namespace qel {

std::string ComPortDevicePath(int port) {
  std::string text;
  // A missing or unreadable file means no COM<n> names: every port takes its default.
  if (!ReadWholeFile(kComPortSettingsFile, text)) text.clear();
  return ComPortDevicePathFromText(text, port);
}

std::string ComPortDevicePathFromText(const std::string& settings_text, int port) {
  const std::string name = "COM" + std::to_string(port);
  std::istringstream lines(settings_text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos || line.compare(0, equals, name) != 0) continue;
    const std::string value = line.substr(equals + 1);
    if (!value.empty()) return value;
  }
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace qel
