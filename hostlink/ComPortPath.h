#pragma once

#include <string>

#include "platform/Result.h"

namespace qel {

// The device a COM port number stands for: the value of COMn (for example
// COM1=/dev/ttyUSB0) in processor.conf in the working directory (ProcessorSettings.h),
// else /dev/ttyS<n-1>. A file that cannot be read as processor settings is logged and
// gives the default. Stateless; any thread.
std::string ComPortDevicePath(int port);

// The same lookup in the text of a processor.conf file: the device, or an error saying
// why the text is not processor settings.
Result<std::string> ComPortDevicePathFromText(const std::string& settings_text, int port);

}  // namespace qel
