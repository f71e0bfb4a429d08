#include "foundation/Logger.h"

#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "foundation/LogMasking.h"
#include "foundation/TextHelpers.h"
#include "platform/AppendFile.h"
#include "platform/LocalTime.h"
#include "platform/SecureWipe.h"
#include "platform/ThreadStart.h"

namespace qel {
namespace {

constexpr std::chrono::milliseconds kStopWait{10000};
constexpr std::chrono::milliseconds kRetryPause{1000};
constexpr const char* kSkippedMarker = "TStream=Velmora";
constexpr const char* kSeparator = "\r\n----------\r\n";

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

// The line as the file shows it, or nothing when it is not to be written: the log's own
// rules on the text (the skip, the frame, the spans, the TranType, the card net), then
// the secret, which cannot switch any of them off by standing in their words or digits,
// masked in what they left; the time stamp goes in front untouched.
std::optional<std::string> MaskedLine(const QueuedLogLine& line) {
  if (line.text.find(kSkippedMarker) != std::string::npos) return std::nullopt;
  std::string masked = line.text;
  MaskLogLine(masked);
  StripAdminTranType(masked);
  MaskCardNumbers(masked);
  if (line.secret != nullptr) MaskSecret(masked, *line.secret);
  return line.stamp + masked;
}

// A copy of secret that is wiped when the last holder lets it go.
std::shared_ptr<const std::string> WipedOnRelease(const std::string& secret) {
  return std::shared_ptr<std::string>(new std::string(secret), [](std::string* held) {
    SecureWipe(*held);
    delete held;
  });
}

}  // namespace

void CLogQueue::Add(QueuedLogLine line) {
  MutexLock lock(mutex_);
  pending_.push_back(std::move(line));
}

std::vector<QueuedLogLine> CLogQueue::TakeBatch() {
  std::vector<QueuedLogLine> batch;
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
  QueuedLogLine line;
  {
    MutexLock lock(secret_mutex_);
    line.secret = secret_;
  }
  const std::tm now = Now();
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "[%H:%M:%S]", &now);
  line.stamp = stamp;
  line.text = text;
  Add(std::move(line));
  data_event_.Set();
  return true;
}

void CLogger::SetSecret(const std::string& secret) {
  std::shared_ptr<const std::string> replaced = secret.empty() ? nullptr : WipedOnRelease(secret);
  MutexLock lock(secret_mutex_);
  secret_.swap(replaced);  // the old one is wiped once no queued line holds it
}

void CLogger::LogWriterThread() {
  const std::array<Event*, 2> events{&data_event_, &stop_event_};
  bool ending = false;
  while (!ending) {
    // Data wins over stop, so lines queued before the stop are still written. Kept
    // lines are tried again after a pause even when nothing new comes.
    const int woken = Event::WaitAny(events, kept_.empty() ? std::nullopt : std::optional(kRetryPause));
    ending = woken == 1;
    for (QueuedLogLine& line : TakeBatch()) kept_.push_back(std::move(line));
    if (kept_.size() > options_.max_kept_lines) {
      const std::size_t excess = kept_.size() - options_.max_kept_lines;
      kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(excess));
      lost_lines_ += excess;
      dropped_lines_ += excess;
    }
    if (!kept_.empty()) (void)WriteBatch();  // what stays is kept for the next round
  }
  file_.Close();
  writer_ended_.Set();
}

bool CLogger::OpenDailyFile() {
  const std::tm today = Now();
  const std::string main_name = FileName(today, ".log");
  if (file_name_ == main_name && file_.IsStillAt(main_name)) return true;
  // The file in use stays open until another one is: its descriptor is never given up
  // for nothing.
  if (file_.Reopen(main_name)) {
    file_name_ = main_name;
    return true;
  }
  file_name_.clear();
  // The fallback serves this batch only: the next one tries the main name again.
  return file_.Reopen(FileName(today, "_ALT.log"));
}

bool CLogger::WriteBatch() {
  if (!OpenDailyFile()) return false;
  if (lost_lines_ > 0) {
    const std::tm now = Now();
    char note[96];
    const std::size_t stamp = std::strftime(note, sizeof note, "[%H:%M:%S]", &now);
    std::snprintf(note + stamp, sizeof note - stamp, "%zu log lines lost: the log file could not be written",
                  lost_lines_);
    if (!file_.Write(FileText(note))) return false;
    lost_lines_ = 0;
  }
  while (!kept_.empty()) {
    const std::optional<std::string> masked = MaskedLine(kept_.front());
    if (masked.has_value() && !file_.Write(FileText(*masked))) {
      file_name_.clear();  // opened afresh for the next try
      return false;
    }
    kept_.pop_front();
  }
  return true;
}

std::tm CLogger::Now() const { return options_.clock ? options_.clock() : CurrentLocalTime(); }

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
