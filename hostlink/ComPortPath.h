#pragma once

#include <string>

namespace qel {

inline constexpr char kComPortSettingsFile[] = "processor.conf";

// The device a COM port number stands for: the value of COM<n> (for example
// COM1=/dev/ttyUSB0) in processor.conf in the working directory, else /dev/ttyS<n-1>.
// This is the one place that maps COM numbers to devices; it reads the file by itself
// for now, and takes its COM<n> value from the processor settings reader once that
// reader knows the name. Stateless; any thread.
std::string ComPortDevicePath(int port);

// The same lookup in the text of a processor.conf file: NAME=VALUE lines, the value
// everything after the first '=' without one trailing CR; blank lines and lines that
// start with '#' are skipped. An empty value counts as absent.
std::string ComPortDevicePathFromText(const std::string& settings_text, int port);

}  // namespace qel
