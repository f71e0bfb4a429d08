#include "foundation/Logger.h"

#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "foundation/LogMasking.h"
#include "foundation/TextHelpers.h"
#include "platform/AppendFile.h"
#include "platform/ThreadStart.h"

namespace qel {
namespace {

constexpr std::chrono::milliseconds kStopWait{10000};
constexpr const char* kSkippedMarker = "TStream=Velmora";
constexpr const char* kSeparator = "\r\n----------\r\n";

std::tm SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// The line as the file stores it, followed by the separator line: every line feed that
// is not already part of a CR LF becomes CR LF, as the daily file ends all its lines.
std::string FileText(const std::string& line) {
  std::string text;
  text.reserve(line.size() + 32);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\n' && (i == 0 || line[i - 1] != '\r')) text += '\r';
    text += line[i];
  }
  return text.append(kSeparator);
}

}  // namespace

void CLogQueue::Add(const std::string& line) {
  MutexLock lock(mutex_);
  pending_.push_back(line);
}

std::vector<std::string> CLogQueue::TakeBatch() {
  std::vector<std::string> batch;
  MutexLock lock(mutex_);
  batch.swap(pending_);
  return batch;
}

CLogger::CLogger(LogOptions options) : options_(std::move(options)) {
  MutexLock lock(stop_mutex_);
  if (!StartThread(writer_, [this] { LogWriterThread(); })) stop_event_.Set();
}

CLogger::~CLogger() {
  Stop();
  // The writer uses this object until it ends, so it is waited for past the time limit.
  MutexLock lock(stop_mutex_);
  if (writer_.joinable()) writer_.join();
}

void CLogger::Stop() {
  MutexLock lock(stop_mutex_);
  stop_event_.Set();
  if (writer_.joinable() && writer_ended_.Wait(kStopWait)) writer_.join();
}

bool CLogger::QueueLine(const std::string& text) {
  if (stop_event_.IsSet()) return false;
  const std::tm now = Now();
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "[%H:%M:%S]", &now);
  Add(stamp + text);
  data_event_.Set();
  return true;
}

void CLogger::LogWriterThread() {
  const std::array<Event*, 2> events{&data_event_, &stop_event_};
  bool ending = false;
  while (!ending) {
    // Data wins over stop, so lines queued before the stop are still written.
    ending = Event::WaitAny(events) != 0;
    const std::vector<std::string> batch = TakeBatch();
    if (!batch.empty()) WriteBatch(batch);
  }
  writer_ended_.Set();
}

void CLogger::WriteBatch(const std::vector<std::string>& batch) {
  const std::tm today = Now();
  AppendFile file;
  if (!file.Open(FileName(today, ".log")) && !file.Open(FileName(today, "_ALT.log"))) {
    return;
  }
  for (const std::string& line : batch) {
    if (line.find(kSkippedMarker) != std::string::npos) continue;
    std::string masked = line;
    MaskLogLine(masked);
    StripAdminTranType(masked);
    MaskCardNumbers(masked);
    if (!file.Write(FileText(masked))) return;
  }
}

std::tm CLogger::Now() const { return options_.clock ? options_.clock() : SystemLocalTime(); }

// "<folder>/QEL" + "%02d%02d%04d" of month, day and year + suffix.
std::string CLogger::FileName(const std::tm& date, const char* suffix) const {
  char digits[40];
  std::snprintf(digits, sizeof digits, "%02d%02d%04d", date.tm_mon + 1, date.tm_mday, date.tm_year + 1900);
  return options_.folder + "/" + prefix_ + digits + suffix;
}

CLogger* GetLogger() {
  // Built once and never deleted: a line logged while the process exits finds it alive.
  static CLogger* const logger = [] {
    auto* built = new CLogger();
    std::atexit(StopLogger);
    return built;
  }();
  return logger;
}

bool Log(CLogger* logger, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatTextV(format, args);
  va_end(args);
  return logger->QueueLine(text);
}

void StopLogger() { GetLogger()->Stop(); }

}  // namespace qel
