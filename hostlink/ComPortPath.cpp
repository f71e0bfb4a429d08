/*
 * Maps a COM port number to a serial device path by reading the processor settings file and taking
 * the matching COMn value. Without such a value it falls back to /dev/ttyS<n-1>. The file reader
 * logs any failure and then uses the fallback; the text variant only parses.
 */
#include "hostlink/ComPortPath.h"

#include <vector>

#include "foundation/Logger.h"
#include "foundation/NameValueLines.h"
#include "hostlink/ProcessorSettings.h"
#include "platform/FileSystem.h"

namespace qel {
namespace {

// Port 1 maps to /dev/ttyS0.
std::string DefaultDevicePath(int port) { return "/dev/ttyS" + std::to_string(port - 1); }

}  // namespace

std::string ComPortDevicePath(int port) {
  std::string text;
  const Status read = ReadWholeFile(kProcessorSettingsFile, text);
  // A missing file names no device: every port takes its default.
  const Result<std::string> device = read.IsOk() || !FileExists(kProcessorSettingsFile)
                                         ? ComPortDevicePathFromText(text, port)
                                         : Result<std::string>(read);
  if (device.IsOk()) return device.Value();
  const std::string fallback = DefaultDevicePath(port);
  Log(GetLogger(), "%s: %s; COM %d uses %s", kProcessorSettingsFile, device.ErrorText().c_str(), port,
      fallback.c_str());
  return fallback;
}

Result<std::string> ComPortDevicePathFromText(const std::string& settings_text, int port) {
  std::string named;
  const bool named_port = port >= 1 && port <= 255;  // COM1 to COM255
  // COM1 is the name at index kFirstComPortName, and COM3 is that index plus 2. A port outside
  // 1..255 matches no index and so always gets the default.
  const std::size_t wanted = named_port ? kFirstComPortName + static_cast<std::size_t>(port) - 1 : 0;
  const Result<std::vector<bool>> read =
      ParseNameValueLines(settings_text, ProcessorSettingNames(),
                          [&](std::size_t index, std::string_view value, int) -> std::string {
                            if (named_port && index == wanted) named.assign(value);
                            return {};
                          });
  if (!read.IsOk()) return read.GetStatus();
  // An empty value or no COMn line both give the default path.
  return named.empty() ? DefaultDevicePath(port) : named;
}

}  // namespace qel
