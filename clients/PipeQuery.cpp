/*
 * Recognizes a query's key after the "COMMAND" and RS prefix, and writes the matching answer into
 * the caller's fixed buffer. Text answers are cut to fit; view lines are joined only while whole
 * lines fit.
 */
#include "clients/PipeQuery.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "foundation/ControlChars.h"

namespace qel {
namespace {

constexpr std::string_view kCommand = "COMMAND";

// Copies text, cut to capacity - 1 characters, with its NUL.
void CopyCut(const std::string& text, char* reply, std::size_t capacity) {
  // capacity is above zero here, because BuildPipeAnswer returns earlier on zero, so capacity - 1
  // does not wrap.
  const std::size_t length = std::min(text.size(), capacity - 1);
  std::memcpy(reply, text.data(), length);
  reply[length] = '\0';
}

// The lines joined by US, as many whole lines as leave room for the NUL.
std::string JoinWholeLines(const std::vector<std::string>& lines, std::size_t capacity) {
  std::string joined;
  std::size_t count = 0;  // the characters taken so far
  bool first = true;
  for (const std::string& line : lines) {
    if (!first) {
      if (count >= capacity) break;
      joined += ControlChars::kUS;
      count += 1;
    }
    // Using >= rather than > keeps one place for the NUL. Example with capacity 10: "abc" and
    // "def" make 7 characters. A third line "xy" would reach 8 + 2 = 10, so it is dropped along
    // with its separator.
    if (count + line.size() >= capacity) {
      if (!first) joined.pop_back();  // no separator at the end
      break;
    }
    joined += line;
    count += line.size();
    first = false;
  }
  return joined;
}

}  // namespace

PipeQuery ParsePipeQuery(const char* request) {
  if (request == nullptr) return PipeQuery::kUnknown;
  const std::string_view text(request);
  // The size test is strict, yet "COMMAND" plus RS with nothing after it still passes. It yields
  // an empty key, which matches none.
  if (text.size() <= kCommand.size() || text.substr(0, kCommand.size()) != kCommand ||
      text[kCommand.size()] != ControlChars::kRS) {
    return PipeQuery::kUnknown;
  }
  const std::string_view key = text.substr(kCommand.size() + 1);
  if (key == "APP NAME") return PipeQuery::kAppName;
  if (key == "APP CAPTION") return PipeQuery::kAppCaption;
  if (key == "APP LOG LOCATION") return PipeQuery::kAppLogLocation;
  if (key == "APP VIEW") return PipeQuery::kAppView;
  return PipeQuery::kUnknown;
}

void BuildPipeAnswer(const PipeViewSnapshot& view, const char* request, char* reply, std::size_t capacity) {
  if (request == nullptr || reply == nullptr || capacity == 0) return;
  // The reply is emptied first, so an unknown query sends an empty text.
  reply[0] = '\0';
  switch (ParsePipeQuery(request)) {
    case PipeQuery::kAppName:
      CopyCut(kPipeAppName, reply, capacity);
      break;
    case PipeQuery::kAppCaption:
      CopyCut(view.caption, reply, capacity);
      break;
    case PipeQuery::kAppLogLocation:
      CopyCut(view.log_location, reply, capacity);
      break;
    case PipeQuery::kAppView:
      CopyCut(JoinWholeLines(view.lines, capacity), reply, capacity);
      break;
    case PipeQuery::kUnknown:
      break;
  }
}

}  // namespace qel
