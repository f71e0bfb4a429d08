#include "app/TrafficLines.h"

#include <array>
#include <cstdio>

namespace qel {

void CTrafficLines::Add(const std::string& line) {
  lines_.insert(lines_.begin(), line);
  if (lines_.size() > kMaxLines) lines_.resize(kKeptLines);
}

std::string TrafficLineText(const std::string& text, const std::tm& time) {
  // "[%m/%d/%y %H:%M:%S] ", with the two-digit year written out.
  std::array<char, 64> stamp{};
  std::snprintf(stamp.data(), stamp.size(), "[%02d/%02d/%02d %02d:%02d:%02d] ", time.tm_mon + 1, time.tm_mday,
                (time.tm_year + 1900) % 100, time.tm_hour, time.tm_min, time.tm_sec);
  return stamp.data() + text;
}

std::string OfflineTitle(const std::string& partner_name) {
  return "Sorvane " + partner_name + " OFFLINE       OFFLINE";
}

std::string CounterTitle(const std::string& partner_name, int requests, int sockets, const std::tm& time) {
  std::array<char, 16> clock{};
  std::strftime(clock.data(), clock.size(), "%H:%M:%S", &time);
  // "  %s #Requests-> %d    #Sockets-> %d     %s%s" with "Sorvane <partner> ", the counts,
  // the time and an empty text.
  return "  Sorvane " + partner_name + "  #Requests-> " + std::to_string(requests) + "    #Sockets-> " +
         std::to_string(sockets) + "     " + clock.data();
}

}  // namespace qel
