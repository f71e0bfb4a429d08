// Feeds arbitrary requests and capacities to the pipe query answers and checks: the
// answer is NUL-terminated inside the capacity, nothing is written past it, and a known
// key gets the answer built from the view.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clients/PipeQuery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t capacity = 1 + (static_cast<std::size_t>(data[0]) << 4 | data[1] >> 4);  // 1..4096
  const std::string request(reinterpret_cast<const char*>(data) + 2, size - 2);
  qel::PipeViewSnapshot view;
  view.caption = "Sorvane Demo OFFLINE       OFFLINE";
  view.log_location = "/srv/qel/VELMORA_LOGS";
  for (std::size_t i = 0; i < (data[1] & 0x0F); ++i) view.lines.push_back(std::string(i * 37 % 300, 'L'));
  std::vector<char> reply(capacity + 1, '\x7F');
  qel::BuildPipeAnswer(view, request.c_str(), reply.data(), capacity);
  if (reply[capacity] != '\x7F') std::abort();
  const std::size_t length = strnlen(reply.data(), capacity);
  if (length >= capacity) std::abort();
  const std::string answer(reply.data(), length);
  const qel::PipeQuery query = qel::ParsePipeQuery(request.c_str());
  if (query == qel::PipeQuery::kUnknown && !answer.empty()) std::abort();
  if (query == qel::PipeQuery::kAppName && std::string(qel::kPipeAppName).substr(0, capacity - 1) != answer)
    std::abort();
  if (query == qel::PipeQuery::kAppView && !answer.empty() && answer.back() == '\x1F' &&
      (view.lines.empty() || !view.lines.back().empty()))
    std::abort();
  return 0;
}
