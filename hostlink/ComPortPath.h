#pragma once

#include <string>

namespace qel {

// The device a COM port number stands for: the value of COMn (for example
// COM1=/dev/ttyUSB0) in processor.conf in the working directory (ProcessorSettings.h),
// else /dev/ttyS<n-1>. A file that cannot be read as processor settings is logged and
// gives the default. Stateless; any thread.
std::string ComPortDevicePath(int port);

// The same lookup in the text of a processor.conf file; false with fault set when the
// text is not processor settings (device then holds the default).
[[nodiscard]] bool ComPortDevicePathFromText(const std::string& settings_text, int port, std::string& device,
                                             std::string& fault);

}  // namespace qel
