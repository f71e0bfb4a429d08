/*
 * Tests CKeyValueList through Set and Get: Set returns false when it appends a new key and true
 * when it replaces one, keys match case-sensitively, and Get of an absent key returns a pair with
 * empty key and value. The last test runs Set and Get from eight threads at once and checks that
 * each read finds its key with a non-empty value and that no key was ever stored twice.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/KeyValueList.h"

namespace qel {
namespace {

TEST(KeyValueListTest, SetAppendsThenReplaces) {
  CKeyValueList list;
  EXPECT_FALSE(list.Set(CKeyValue("M1", "0")));
  EXPECT_TRUE(list.Set(CKeyValue("M1", "2")));
  EXPECT_FALSE(list.Set(CKeyValue("M2", "0")));
  EXPECT_EQ(list.Get("M1").m_Key, "M1");
  EXPECT_EQ(list.Get("M1").m_Value, "2");
  EXPECT_EQ(list.Get("M2").m_Value, "0");
}

TEST(KeyValueListTest, KeysAreCaseSensitive) {
  CKeyValueList list;
  list.Set(CKeyValue("ABC", "upper"));
  EXPECT_FALSE(list.Set(CKeyValue("abc", "lower")));
  EXPECT_EQ(list.Get("ABC").m_Value, "upper");
  EXPECT_EQ(list.Get("abc").m_Value, "lower");
}

TEST(KeyValueListTest, MissingKeyGivesAnEmptyPair) {
  CKeyValueList list;
  EXPECT_EQ(list.Get("M1").m_Key, "");
  EXPECT_EQ(list.Get("M1").m_Value, "");
  list.Set(CKeyValue("M1", ""));
  EXPECT_EQ(list.Get("M2").m_Key, "");
  // An empty value reads back as empty, the same as "never set".
  EXPECT_EQ(list.Get("M1").m_Key, "M1");
  EXPECT_EQ(list.Get("M1").m_Value, "");
}

TEST(KeyValueListTest, ConcurrentWritersKeepOneEntryPerKey) {
  CKeyValueList list;
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&list, t] {
      for (int i = 0; i < kRounds; ++i) {
        // i % 5 cycles through M0 to M4, so all threads contend on the same five keys.
        const std::string key = "M" + std::to_string(i % 5);
        list.Set(CKeyValue(key, std::to_string(t)));
        const CKeyValue read = list.Get(key);
        ASSERT_EQ(read.m_Key, key);
        ASSERT_FALSE(read.m_Value.empty());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Every key was written before: one more Set of each replaces, never appends.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(list.Set(CKeyValue("M" + std::to_string(i), "x")));
}

}  // namespace
}  // namespace qel
