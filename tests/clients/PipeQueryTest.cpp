// The answers of the query protocol built from a view: the keys, the cut to the
// capacity and the rule that APP VIEW sends whole lines only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clients/PipeQuery.h"

namespace qel {
namespace {

// Every known request starts with the word COMMAND followed by a record separator (0x1E). A space
// in its place, lower case, or the word alone all give kUnknown.
const std::string kPrefix = std::string("COMMAND") + '\x1E';

// The reply has one byte more than the capacity BuildPipeAnswer is told about, and that byte must
// still be 'Z' afterwards. The result is read up to the NUL that BuildPipeAnswer writes.
std::string Answer(const PipeViewSnapshot& view, const std::string& request, std::size_t capacity) {
  std::vector<char> reply(capacity + 1, 'Z');  // one byte past the capacity shows an overrun
  BuildPipeAnswer(view, request.c_str(), reply.data(), capacity);
  EXPECT_EQ(reply[capacity], 'Z') << "written past the capacity";
  return reply.data();
}

// Keys are matched exactly and with case: a trailing space, "App View", the prefix with no key,
// and a null request all give kUnknown.
TEST(PipeQueryTest, KeysAreMatchedExactly) {
  const struct {
    std::string request;
    PipeQuery query;
  } cases[] = {
      {kPrefix + "APP NAME", PipeQuery::kAppName},
      {kPrefix + "APP CAPTION", PipeQuery::kAppCaption},
      {kPrefix + "APP LOG LOCATION", PipeQuery::kAppLogLocation},
      {kPrefix + "APP VIEW", PipeQuery::kAppView},
      {kPrefix + "App View", PipeQuery::kUnknown},
      {kPrefix + "APP VIEW ", PipeQuery::kUnknown},
      {kPrefix, PipeQuery::kUnknown},
      {"COMMAND", PipeQuery::kUnknown},
      {"COMMAND APP NAME", PipeQuery::kUnknown},
      {"command" + std::string(1, '\x1E') + "APP NAME", PipeQuery::kUnknown},
      {"", PipeQuery::kUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsePipeQuery(c.request.c_str()), c.query) << c.request;
  EXPECT_EQ(ParsePipeQuery(nullptr), PipeQuery::kUnknown);
}

// The capacity includes the terminating NUL. At 8 the name becomes the 7 characters "Sorvane", and
// at 6 the log location becomes the 5 characters "/srv/". The APP NAME answer is fixed text that
// does not come from the view.
TEST(PipeQueryTest, AnswersFitTheirCapacity) {
  PipeViewSnapshot view;
  view.caption = "Sorvane Demo OFFLINE       OFFLINE";
  view.log_location = "/srv/qel/VELMORA_LOGS";
  EXPECT_EQ(Answer(view, kPrefix + "APP NAME", 4096), "Sorvane 5.06 for Doruvi Duzozado");
  EXPECT_EQ(Answer(view, kPrefix + "APP NAME", 8), "Sorvane");
  EXPECT_EQ(Answer(view, kPrefix + "APP CAPTION", 4096), view.caption);
  EXPECT_EQ(Answer(view, kPrefix + "APP CAPTION", 8), "Sorvane");
  EXPECT_EQ(Answer(view, kPrefix + "APP LOG LOCATION", 6), "/srv/");
  EXPECT_EQ(Answer(view, kPrefix + "APP OTHER", 4096), "");
  EXPECT_EQ(Answer(view, kPrefix + "APP VIEW", 4096), "") << "an empty list";

  // The 'x' bytes show whether anything was written. A null request or zero room leaves the reply
  // untouched, and a null reply with room must only return.
  char reply[4] = {'x', 'x', 'x', 'x'};
  BuildPipeAnswer(view, nullptr, reply, sizeof reply);
  EXPECT_EQ(reply[0], 'x') << "nothing without a request";
  BuildPipeAnswer(view, "COMMAND", reply, 0);
  EXPECT_EQ(reply[0], 'x') << "nothing without room";
  BuildPipeAnswer(view, "COMMAND", nullptr, 4);
}

// Lines are joined by 0x1F, and a line is sent only if it fits whole with the NUL. Seven,
// separator and nine make 17 characters, so they need 18 bytes, and at 17 only seven is sent. A
// lone nine needs 10 bytes, so at 9 the answer is empty. {seven, ""} at 9 fits seven and the
// separator.
TEST(PipeQueryTest, ViewSendsWholeLinesWithoutATrailingSeparator) {
  const std::string seven(7, 'a');
  const std::string nine(9, 'b');
  const struct {
    std::vector<std::string> lines;
    std::size_t capacity;
    std::string answer;
  } cases[] = {
      {{seven, nine}, 10, seven},
      {{seven, nine}, 17, seven},
      {{seven, nine}, 18, seven + '\x1F' + nine},
      {{seven, "", nine}, 19, seven + '\x1F' + '\x1F' + nine},
      {{seven, ""}, 9, seven + '\x1F'},
      {{seven, ""}, 8, seven},
      {{nine}, 9, ""},
      {{nine}, 10, nine},
      {{"", ""}, 2, std::string(1, '\x1F')},
  };
  for (const auto& c : cases) {
    PipeViewSnapshot view;
    view.lines = c.lines;
    EXPECT_EQ(Answer(view, kPrefix + "APP VIEW", c.capacity), c.answer) << c.capacity;
  }
}

}  // namespace
}  // namespace qel
