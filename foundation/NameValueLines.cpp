/*
 * Reads NAME=VALUE settings text line by line and hands each value to the caller's take callback.
 * It stops at the first fault, so values already taken stay taken.
 */
#include "foundation/NameValueLines.h"

#include <algorithm>
#include <utility>

namespace qel {

Result<std::vector<bool>> ParseNameValueLines(
    std::string_view text, std::span<const char* const> names,
    const std::function<std::string(std::size_t index, std::string_view value, int line_number)>& take) {
  std::vector<bool> seen(names.size(), false);
  std::string_view rest = text;
  // Every physical line is counted, blank and '#' lines included, so error numbers match an
  // editor. Empty text runs no iteration and returns all-false flags, and a final '\n' adds no
  // extra line.
  for (int line_number = 1; !rest.empty(); ++line_number) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    const std::string_view name = line.substr(0, equals);
    // Names match exactly, case included; if names lists one text twice, only the first position
    // can ever be marked.
    const auto known = std::find_if(names.begin(), names.end(), [&](const char* n) { return name == n; });
    if (equals == std::string_view::npos || known == names.end()) {
      return Status::Error("line " + std::to_string(line_number) + " is not NAME=VALUE with a known name");
    }
    const auto index = static_cast<std::size_t>(known - names.begin());
    if (seen[index]) {
      return Status::Error(std::string(*known) + " is given more than once");
    }
    seen[index] = true;
    // Only the first '=' splits, so "A=b=c" gives name "A" and value "b=c".
    std::string fault = take(index, line.substr(equals + 1), line_number);
    if (!fault.empty()) return Status::Error(std::move(fault));
  }
  return seen;
}

}  // namespace qel
