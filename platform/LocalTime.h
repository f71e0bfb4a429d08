#pragma once

#include <ctime>

namespace qel {

// The wall-clock time now in the machine's time zone, as the logs, reports and traffic
// lines show it. Thread-safe.
std::tm CurrentLocalTime();

}  // namespace qel
