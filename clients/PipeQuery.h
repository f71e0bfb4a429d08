#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qel {

// The query protocol of the local query socket: a request is "COMMAND", RS and a key, the
// answer is one text. Pure functions on their arguments; any thread.

enum class PipeQuery { kUnknown, kAppName, kAppCaption, kAppLogLocation, kAppView };

// The product name that "APP NAME" answers.
inline constexpr char kPipeAppName[] = "Sorvane 5.06 for Doruvi Duzozado";

// The key of a request: the text must start with "COMMAND" and RS, and the rest must be one
// of the four keys exactly (case included); anything else is kUnknown. A null request too.
PipeQuery ParsePipeQuery(const char* request);

// What the answers are built from: the main window's title, the traffic lines (newest
// first) and the log folder's path. A plain value.
struct PipeViewSnapshot {
  std::string caption;
  std::vector<std::string> lines;
  std::string log_location;
};

// Writes the answer to request into reply: a NUL-terminated text of at most capacity - 1
// characters, empty for an unknown or malformed request. "APP CAPTION" and "APP LOG
// LOCATION" are cut to fit; "APP VIEW" joins the lines with US and ends before the first
// line that does not fit whole (no separator at the end). Nothing is written without a
// request, a reply buffer or any capacity.
void BuildPipeAnswer(const PipeViewSnapshot& view, const char* request, char* reply, std::size_t capacity);

}  // namespace qel
