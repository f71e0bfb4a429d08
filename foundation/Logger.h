#pragma once

namespace qel {

class CLogger;

// The process-wide logger, built (and its writer thread started) on first use.
CLogger* GetLogger();

// Queues one time-stamped line; false when the logger is stopping. Never pass outside
// text as the format: use "%s".
bool Log(CLogger* logger, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Stops the writer at the end of main: it writes what it took and ends (waits up to
// 10000 ms). Later Log calls return false and never crash.
void StopLogger();

}  // namespace qel
