// The traffic list widget: newest line on top, at most 50 lines, then the newest 25,
// line for line what the traffic view keeps.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <string>

#include "app/TrafficLines.h"
#include "app/desktop/TrafficList.h"

namespace qel {
namespace {

TEST(TrafficListTest, FiftyLinesAreKeptAndTheFiftyFirstLeavesTheNewest25) {
  CTrafficList list;
  CTrafficLines view_lines;  // the view's own list of the same lines
  for (int i = 1; i <= 50; ++i) {
    list.AddLine("line " + std::to_string(i));
    view_lines.Add("line " + std::to_string(i));
  }
  ASSERT_EQ(list.topLevelItemCount(), 50);
  EXPECT_EQ(list.Lines().front(), "line 50");
  EXPECT_EQ(list.Lines().back(), "line 1");
  list.AddLine("line 51");
  view_lines.Add("line 51");
  ASSERT_EQ(list.topLevelItemCount(), 25);
  EXPECT_EQ(list.Lines().front(), "line 51");
  EXPECT_EQ(list.Lines().back(), "line 27");
  for (int i = 52; i <= 130; ++i) {
    list.AddLine("line " + std::to_string(i));
    view_lines.Add("line " + std::to_string(i));
    ASSERT_EQ(list.Lines(), view_lines.Lines()) << "after line " << i;
  }
}

TEST(TrafficListTest, OneLeftAlignedColumnAsWideAsTheList) {
  CTrafficList list;
  list.resize(640, 300);
  list.show();
  list.AddLine("[05/06/24 07:08:09] Sending Auth Request (IP) to VureroDorarurev.");
  EXPECT_EQ(list.columnCount(), 1);
  EXPECT_EQ(list.headerItem()->text(0), "Internet Traffic");
  EXPECT_TRUE(list.header()->defaultAlignment().testFlag(Qt::AlignLeft));
  EXPECT_EQ(list.header()->sectionSize(0), list.viewport()->width());
  EXPECT_FALSE(list.rootIsDecorated());
}

}  // namespace
}  // namespace qel
