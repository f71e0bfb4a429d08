#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/Mutex.h"

namespace qel {

// The queue half of the logger: any thread appends lines, the writer takes them all at
// once. Safe to share between threads; its lock is the innermost lock of the program
// and is never held while calling out.
class CLogQueue {
 public:
  virtual ~CLogQueue() = default;

  // Appends a copy of one line to the pending lines.
  virtual void Add(const std::string& line);
  // Takes every pending line, in order, and leaves none pending.
  std::vector<std::string> TakeBatch();

 private:
  Mutex mutex_;
  std::vector<std::string> pending_ GUARDED_BY(mutex_);
};

// Where a logger writes and what it takes as the local time; tests set their own.
struct LogOptions {
  std::string folder = "VELMORA_LOGS";
  std::function<std::tm()> clock;  // empty: the system's local time
};

// Queues time-stamped lines from any thread (see Log) and runs one writer thread that
// appends them, masked, to the daily file "<folder>/QELmmddyyyy.log" (or its "_ALT"
// twin when that cannot be opened), each followed by a "----------" line, all ending
// in CR LF. A line that cannot be written is dropped. Safe to share between threads.
// Destruction stops the writer and waits for it.
class CLogger : public CLogQueue {
 public:
  explicit CLogger(LogOptions options = {});
  CLogger(const CLogger&) = delete;
  CLogger& operator=(const CLogger&) = delete;
  ~CLogger() override;

  // Refuses further lines and lets the writer write what it took, waiting up to
  // 10000 ms for it to end. Safe to call more than once, from any thread.
  void Stop();

  // Stamps the formatted text with the local time and queues it; false when stopping.
  bool QueueLine(const std::string& text);

 private:
  void LogWriterThread();
  void WriteBatch(const std::vector<std::string>& batch);
  std::tm Now() const;
  std::string FileName(const std::tm& date, const char* suffix) const;

  const LogOptions options_;
  const std::string prefix_ = "QEL";
  Event data_event_{Event::ResetMode::kAuto};
  Event stop_event_{Event::ResetMode::kManual};
  Event writer_ended_{Event::ResetMode::kManual};
  Mutex stop_mutex_;
  std::thread writer_ GUARDED_BY(stop_mutex_);
};

// The process-wide logger, built (and its writer thread started) on first use. It is
// never destroyed, so it stays safe to call during process exit.
CLogger* GetLogger();

// Queues one time-stamped line; false when the logger is stopping. Never pass outside
// text as the format: use "%s".
bool Log(CLogger* logger, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Stops the writer at the end of main: it writes what it took and ends (waits up to
// 10000 ms). Later Log calls return false and never crash.
void StopLogger();

}  // namespace qel
