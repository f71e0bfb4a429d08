#pragma once

#include <atomic>
#include <cstddef>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/AppendFile.h"
#include "platform/Event.h"
#include "platform/Mutex.h"

namespace qel {

// One line as queued, not yet masked: its time stamp, its text, and the text no line
// may show that was set when it was queued (null: none), which is wiped when the last
// line holding it is gone.
struct QueuedLogLine {
  std::string stamp;
  std::string text;
  std::shared_ptr<const std::string> secret;
};

// The queue half of the logger: any thread appends lines, the writer takes them all at
// once. Safe to share between threads; its lock is the innermost lock of the program
// and is never held while calling out.
class CLogQueue {
 public:
  virtual ~CLogQueue() = default;

  // Appends one line to the pending lines.
  virtual void Add(QueuedLogLine line);
  // Takes every pending line, in order, and leaves none pending.
  std::vector<QueuedLogLine> TakeBatch();

 private:
  Mutex mutex_;
  std::vector<QueuedLogLine> pending_ GUARDED_BY(mutex_);
};

// Where a logger writes and what it takes as the local time; tests set their own.
struct LogOptions {
  std::string folder = "VELMORA_LOGS";
  std::function<std::tm()> clock;  // empty: the system's local time
  // Lines kept while the file cannot be written; past it the oldest go (and are counted).
  std::size_t max_kept_lines = 100000;
};

// Queues time-stamped lines from any thread (see Log) and runs one writer thread that
// appends them, masked (the log's own rules first, the secret last: LogMasking.h), to the
// daily file "<folder>/QELmmddyyyy.log" (or its "_ALT"
// twin when that cannot be opened; a symbolic link at either name is never followed, it
// counts as a file that cannot be opened), each followed by a "----------" line, all ending
// in CR LF. The writer keeps the daily file open from batch to batch (it reopens it at
// the day change, after a fallback, and when the file was moved away), so a process
// out of descriptors still logs. Lines it cannot write are kept and tried again every
// second; past LogOptions::max_kept_lines the oldest go, and a line in the file says how many.
// Safe to share between threads. Destruction stops the writer and waits for it.
class CLogger : public CLogQueue {
 public:
  explicit CLogger(LogOptions options = {});
  CLogger(const CLogger&) = delete;
  CLogger& operator=(const CLogger&) = delete;
  ~CLogger() override;

  // Refuses further lines and lets the writer write what it took, waiting up to
  // 10000 ms for it to end. Safe to call more than once, from any thread.
  void Stop();

  // How many lines went over LogOptions::max_kept_lines since the start; any thread.
  std::size_t DroppedLineCount() const { return dropped_lines_.load(); }

  // Stamps the formatted text with the local time and queues it; false when stopping.
  [[nodiscard]] bool QueueLine(const std::string& text);

  // The text no line may show (the client/server password): every line queued from now
  // on has it masked (MaskSecret) after the log's other rules, in the text after the time
  // stamp. Empty: none. Any thread.
  void SetSecret(const std::string& secret);

 private:
  void LogWriterThread();
  // Writes the kept lines from the front; the written ones leave kept_. False when the
  // file could not be opened or a write failed (the rest stays kept).
  [[nodiscard]] bool WriteBatch();
  // The day's file is open for appending (the fallback for this batch when the main
  // name cannot be opened).
  [[nodiscard]] bool OpenDailyFile();
  std::tm Now() const;
  std::string FileName(const std::tm& date, const char* suffix) const;

  const LogOptions options_;
  const std::string prefix_ = "QEL";
  Event data_event_{Event::ResetMode::kAuto};
  Event stop_event_{Event::ResetMode::kManual};
  Event writer_ended_{Event::ResetMode::kManual};
  Mutex stop_mutex_;
  std::thread writer_ GUARDED_BY(stop_mutex_);
  Mutex secret_mutex_;
  std::shared_ptr<const std::string> secret_ GUARDED_BY(secret_mutex_);  // null: none

  // The writer thread's own.
  std::deque<QueuedLogLine> kept_;             // taken from the queue, not yet written
  std::size_t lost_lines_ = 0;                 // dropped over max_kept_lines, not yet reported
  std::atomic<std::size_t> dropped_lines_{0};  // dropped over max_kept_lines in all
  AppendFile file_;
  std::string file_name_;  // the name file_ was opened under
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
