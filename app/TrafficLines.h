#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace qel {

// The lines of the traffic list, newest first. Adding the 51st line drops the older half:
// the list holds at most 50 lines and falls back to the newest 25. A plain value, used by
// the traffic view's thread only.
class CTrafficLines {
 public:
  static constexpr std::size_t kMaxLines = 50;
  static constexpr std::size_t kKeptLines = 25;

  // Inserts the line on top, then trims.
  void Add(const std::string& line);
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;  // newest first
};

// A traffic line: "[mm/dd/yy HH:MM:SS] " followed by the text.
std::string TrafficLineText(const std::string& text, const std::tm& time);
// The main window's title while the interfaces are not running.
std::string OfflineTitle(const std::string& partner_name);
// The main window's title while they run: the queued requests, the connected clients and
// the time.
std::string CounterTitle(const std::string& partner_name, int requests, int sockets, const std::tm& time);

}  // namespace qel
