// Cutting a client's byte stream into requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clients/RequestBuffer.h"

namespace qel {
namespace {

using namespace std::string_literals;

// The reads are fed in order, and requests collects what every Take returned.
struct BufferCase {
  const char* name;
  std::vector<std::string> reads;
  std::vector<std::string> requests;
  std::size_t held;  // bytes of the unfinished request afterwards
};

// ETX (0x03) ends a request, and a NUL cuts the request text, dropping the bytes up to the ETX. A
// buffer that reached kMaxRequestLength is handed over when the next byte arrives, and that byte
// is lost. So full followed by "BC\x03" gives full and "C", and an ETX right after full adds no
// empty request.
TEST(RequestBufferTest, RequestsEndAtEtxOrAtTheLimit) {
  const std::string full(CRequestBuffer::kMaxRequestLength, 'A');
  const BufferCase cases[] = {
      {"two requests in one read", {"one\x03two\x03"}, {"one", "two"}, 0},
      {"a request over several reads", {"on", "e\x03tw"}, {"one"}, 2},
      {"a NUL ends the request text", {"ab\0cd\x03"s}, {"ab"}, 0},
      {"ETX after ETX gives an empty request", {"\x03\x03"}, {"", ""}, 0},
      {"the byte that finds the buffer full is dropped", {full, "BC\x03"}, {full, "C"}, 0},
      {"a full buffer is handed over even when an ETX follows", {full + "\x03"}, {full}, 0},
  };
  for (const BufferCase& c : cases) {
    CRequestBuffer buffer;
    std::vector<std::string> requests;
    for (const std::string& read : c.reads) {
      // Take returns only the requests this read completed. "e\x03tw" gives "one" and keeps "tw",
      // which is 2 bytes.
      for (std::string& request : buffer.Take(read)) requests.push_back(std::move(request));
    }
    EXPECT_EQ(requests, c.requests) << c.name;
    EXPECT_EQ(buffer.HeldLength(), c.held) << c.name;
  }
}

}  // namespace
}  // namespace qel
