#include "hostlink/ComPortPath.h"

#include <vector>

#include "foundation/Logger.h"
#include "foundation/NameValueLines.h"
#include "hostlink/ProcessorSettings.h"
#include "platform/FileSystem.h"

namespace qel {

std::string ComPortDevicePath(int port) {
  std::string text;
  // A missing file names no device: every port takes its default.
  if (!ReadWholeFile(kProcessorSettingsFile, text)) text.clear();
  std::string device;
  std::string fault;
  if (!ComPortDevicePathFromText(text, port, device, fault)) {
    Log(GetLogger(), "%s: %s; COM %d uses %s", kProcessorSettingsFile, fault.c_str(), port, device.c_str());
  }
  return device;
}

bool ComPortDevicePathFromText(const std::string& settings_text, int port, std::string& device,
                               std::string& fault) {
  device = "/dev/ttyS" + std::to_string(port - 1);
  std::string named;
  std::vector<bool> seen;
  const bool named_port = port >= 1 && port <= 255;  // COM1 to COM255
  const std::size_t wanted = named_port ? kFirstComPortName + static_cast<std::size_t>(port) - 1 : 0;
  const bool read = ParseNameValueLines(
      settings_text, ProcessorSettingNames(),
      [&](std::size_t index, std::string_view value, int) -> std::string {
        if (named_port && index == wanted) named.assign(value);
        return {};
      },
      seen, fault);
  if (read && !named.empty()) device = named;
  return read;
}

}  // namespace qel
