/*
 * Exercises CTransactionStore: id assignment on insert, lookup, replace, remove and take by id,
 * list copies, and inserts from many threads. AddHead and AddTail write the id they assign back
 * into the caller's request, which is how tests learn ids. Entries are told apart by their trace
 * text: Named builds a request with that text, and Traces/Contents turn the store back into the
 * list of texts in store order. The fixture's store starts empty each test, so its three entries
 * always get ids 1, 2 and 3.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "transaction/TransactionStore.h"

namespace qel {
namespace {

// The trace text is the only field set, so it serves as the entry's label in every comparison.
CRequest Named(const std::string& trace) {
  CRequest request;
  request.m_UserTraceData = trace;
  return request;
}

// Keeps list order, so one comparison checks both which entries are present and their order.
std::vector<std::string> Traces(const CRequestList& requests) {
  std::vector<std::string> traces;
  for (const CRequest& request : requests) traces.push_back(request.m_UserTraceData);
  return traces;
}

using Traced = std::vector<std::string>;

// A store holding "a", "b", "c" with ids 1, 2, 3.
class TransactionStoreTest : public ::testing::Test {
 protected:
  // The counter of a fresh store starts at 1, so "a", "b" and "c" get ids 1, 2 and 3 in that
  // order.
  void SetUp() override {
    for (const char* trace : {"a", "b", "c"}) {
      CRequest request = Named(trace);
      store_.AddTail(request);
    }
  }

  // CopyAll fills a fresh list, so the result reflects only the store's current entries.
  Traced Contents() const {
    CRequestList all;
    store_.CopyAll(all);
    return Traces(all);
  }

  CTransactionStore store_;
};

// AddHead and AddTail draw from one counter. Clear empties the entries but keeps the counter, so
// the first insert after it gets 3, not 1.
TEST(TransactionStoreIdTest, IdsStartAtOneAndClearKeepsTheCounter) {
  CTransactionStore store;
  CRequest first = Named("a");
  store.AddTail(first);
  EXPECT_EQ(first.m_StoreId, 1);
  CRequest second = Named("b");
  store.AddHead(second);
  EXPECT_EQ(second.m_StoreId, 2);
  store.Clear();
  EXPECT_EQ(store.Count(), 0);
  CRequest third = Named("c");
  store.AddTail(third);
  EXPECT_EQ(third.m_StoreId, 3);
}

// Adding and clearing 999999 times drives the counter to its top. The next insert wraps to 1, then
// 2, whichever end it goes to.
TEST(TransactionStoreIdTest, IdsWrapAfter999999ToOne) {
  CTransactionStore store;
  CRequest request;
  for (int id = 1; id <= 999999; ++id) {
    store.AddTail(request);
    store.Clear();
  }
  ASSERT_EQ(request.m_StoreId, 999999);
  store.AddHead(request);
  EXPECT_EQ(request.m_StoreId, 1);
  store.AddTail(request);
  EXPECT_EQ(request.m_StoreId, 2);
}

// Equality here is the defaulted operator== of CRequestRecord, which leaves out m_RequestMarker.
// FindById assigns only record fields into the target, so found keeps its own marker "mine". The
// copy constructor starts from a new request, so a copy from CopyAll ends with an empty marker.
TEST_F(TransactionStoreTest, StoredCopyKeepsEveryFieldButTheMarker) {
  CRequest request = Named("d");
  request.m_AcctNo = "4111111111111111";
  request.m_Reply.m_EmvParameters.m_CaKeys.push_back(CEmvCaKey{"A000000003", "08", "AB", "03", "", ""});
  request.m_RequestMarker = "Request +>";
  store_.AddTail(request);
  EXPECT_EQ(request.m_StoreId, 4);
  EXPECT_EQ(store_.Count(), 4);

  CRequest found;
  found.m_RequestMarker = "mine";
  ASSERT_TRUE(store_.FindById(4, found));
  EXPECT_TRUE(found == request);
  EXPECT_EQ(found.m_RequestMarker, "mine");

  CRequestList all;
  store_.CopyAll(all);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_TRUE(all.back() == request);
  EXPECT_EQ(all.back().m_RequestMarker, "");
}

TEST_F(TransactionStoreTest, AddHeadPutsTheNewRecordFirst) {
  CRequest request = Named("z");
  store_.AddHead(request);
  EXPECT_EQ(request.m_StoreId, 4);
  EXPECT_EQ(Contents(), (Traced{"z", "a", "b", "c"}));
}

// Ids 0 and -1 are never assigned, and 4 and 999999 are past the counter. Each of the four calls
// returns false and leaves both the output record and the store as they were.
TEST_F(TransactionStoreTest, UnknownIdChangesNothing) {
  CRequest record = Named("untouched");
  record.m_StoreId = 77;
  const CRequest before = record;
  for (const int id : {0, -1, 4, 999999}) {
    EXPECT_FALSE(store_.FindById(id, record)) << id;
    EXPECT_FALSE(store_.RemoveById(id)) << id;
    EXPECT_FALSE(store_.TakeById(id, record)) << id;
    EXPECT_FALSE(store_.ReplaceById(id, Named("x"))) << id;
  }
  EXPECT_TRUE(record == before);
  EXPECT_EQ(Contents(), (Traced{"a", "b", "c"}));
  EXPECT_EQ(store_.Count(), 3);
}

// A replaced entry keeps its slot, so "B" stays in the middle. Removing id 1 a second time fails.
// TakeById hands back the entry as it was stored and removes it, after which FindById no longer
// sees id 2.
TEST_F(TransactionStoreTest, ReplaceAndRemoveActOnTheirEntryOnly) {
  CRequest update;
  ASSERT_TRUE(store_.FindById(2, update));
  update.m_UserTraceData = "B";
  update.m_RequestState = RequestState::kAnsweredIp;
  ASSERT_TRUE(store_.ReplaceById(2, update));
  CRequest read;
  ASSERT_TRUE(store_.FindById(2, read));
  EXPECT_TRUE(read == update);
  EXPECT_EQ(Contents(), (Traced{"a", "B", "c"}));

  ASSERT_TRUE(store_.RemoveById(1));
  EXPECT_EQ(Contents(), (Traced{"B", "c"}));
  EXPECT_EQ(store_.Count(), 2);
  EXPECT_FALSE(store_.RemoveById(1));

  CRequest taken;
  ASSERT_TRUE(store_.TakeById(2, taken));
  EXPECT_TRUE(taken == update) << "the entry as it was when it left";
  EXPECT_EQ(Contents(), (Traced{"c"}));
  EXPECT_EQ(store_.Count(), 1);
  EXPECT_FALSE(store_.FindById(2, read));
}

// ReplaceByIdIfState writes only when the stored entry's m_RequestState equals the expected state.
// The state read before the interim replace no longer matches, so the newer entry survives.
// Passing the current state succeeds, and an unknown id fails whatever the state.
TEST_F(TransactionStoreTest, ConditionalReplaceKeepsANewerState) {
  CRequest seen;
  ASSERT_TRUE(store_.FindById(2, seen));
  CRequest newer = seen;
  newer.m_RequestState = RequestState::kDialAnswered;
  ASSERT_TRUE(store_.ReplaceById(2, newer));  // another thread writes meanwhile

  CRequest stale = seen;
  stale.m_UserTraceData = "stale";
  EXPECT_FALSE(store_.ReplaceByIdIfState(2, seen.m_RequestState, stale));
  CRequest read;
  ASSERT_TRUE(store_.FindById(2, read));
  EXPECT_TRUE(read == newer);
  EXPECT_TRUE(store_.ReplaceByIdIfState(2, RequestState::kDialAnswered, stale));
  ASSERT_TRUE(store_.FindById(2, read));
  EXPECT_EQ(read.m_UserTraceData, "stale");
  EXPECT_FALSE(store_.ReplaceByIdIfState(9, RequestState::kDialAnswered, stale)) << "no such entry";
}

// Every lookup scans from the head and stops at the first matching id. So id 1 finds "a", and each
// RemoveById(1) removes one entry: "a" first, then "c1".
TEST_F(TransactionStoreTest, SharedIdActsOnTheFirstEntryFromTheHead) {
  // Replacing takes the given record's id too, so entry 3 now also carries id 1.
  CRequest moved = Named("c1");
  moved.m_StoreId = 1;
  ASSERT_TRUE(store_.ReplaceById(3, moved));

  const int one[] = {1};
  CRequestList copies;
  store_.CopyByIds(one, copies);
  EXPECT_EQ(Traces(copies), (Traced{"a"}));
  CRequest found;
  ASSERT_TRUE(store_.FindById(1, found));
  EXPECT_EQ(found.m_UserTraceData, "a");

  ASSERT_TRUE(store_.RemoveById(1));
  EXPECT_EQ(Contents(), (Traced{"b", "c1"}));
  ASSERT_TRUE(store_.RemoveById(1));
  EXPECT_EQ(Contents(), (Traced{"b"}));
}

// The output list is emptied first, so the "stale" entry never survives. Ids that match nothing,
// such as 7, 0, -1 and 9, are skipped without error.
TEST_F(TransactionStoreTest, CopyByIds) {
  struct Case {
    std::vector<int> ids;
    Traced expected;
  };
  const Case cases[] = {
      {{3, 1}, {"a", "c"}},  // store order, not array order
      {{3, 2, 1}, {"a", "b", "c"}}, {{}, {}}, {{7, 0, -1}, {}}, {{2, 9}, {"b"}},
      {{2, 2}, {"b", "b"}},  // an id given twice is copied twice
  };
  for (const auto& c : cases) {
    CRequestList copies = {Named("stale")};
    store_.CopyByIds(c.ids, copies);
    EXPECT_EQ(Traces(copies), c.expected) << ::testing::PrintToString(c.ids);
  }
}

// After the replace, id 2 exists nowhere and id 9 names the entry still sitting between "a" and
// "c". So a replace by the old id fails, and removal works through the new one.
TEST_F(TransactionStoreTest, LookupsFollowAnIdThatAReplaceMoved) {
  CRequest moved = Named("b9");
  moved.m_StoreId = 9;
  ASSERT_TRUE(store_.ReplaceById(2, moved));
  CRequest found;
  EXPECT_FALSE(store_.FindById(2, found));
  ASSERT_TRUE(store_.FindById(9, found));
  EXPECT_EQ(found.m_UserTraceData, "b9");
  const int ids[] = {9, 3, 1};
  CRequestList copies;
  store_.CopyByIds(ids, copies);
  EXPECT_EQ(Traces(copies), (Traced{"a", "b9", "c"}));
  EXPECT_FALSE(store_.ReplaceById(2, Named("x")));
  ASSERT_TRUE(store_.RemoveById(9));
  EXPECT_EQ(Contents(), (Traced{"a", "c"}));
}

// Results follow list position, not id or request order: ids 5, 2, 4 come back as "h", "b", "t".
TEST_F(TransactionStoreTest, CopyByIdsKeepsTheOrderOfHeadAndTailInserts) {
  CRequest head = Named("h");  // id 4, now first
  store_.AddHead(head);
  CRequest tail = Named("t");  // id 5, last
  store_.AddTail(tail);
  const int ids[] = {5, 2, 4};
  CRequestList copies;
  store_.CopyByIds(ids, copies);
  EXPECT_EQ(Traces(copies), (Traced{"h", "b", "t"}));
}

// Even an empty store clears the caller's list, and Count works on a const store.
TEST(TransactionStoreEmptyTest, CopyAllOfAnEmptyStoreEmptiesTheList) {
  const CTransactionStore store;
  CRequestList copies = {Named("stale")};
  store.CopyAll(copies);
  EXPECT_TRUE(copies.empty());
  EXPECT_EQ(store.Count(), 0);
}

// Eight writers add 300 requests each while a reader polls. At the end there must be 2400 distinct
// ids whose smallest is 1 and largest is 2400, so the ids are exactly 1 to 2400. The 2400 distinct
// traces show that no insert was lost or overwritten.
TEST(TransactionStoreThreadTest, ConcurrentAddsLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 300;
  CTransactionStore store;
  std::atomic<bool> adding{true};
  std::atomic<int> last_count{0};
  // Count must never fall between polls. Once any entry exists, the one with id 1 must be
  // findable, since no writer removes entries.
  std::thread reader([&] {
    CRequest first;
    while (adding.load()) {
      const int count = store.Count();
      EXPECT_GE(count, last_count.load());
      last_count.store(count);
      if (count > 0) {
        EXPECT_TRUE(store.FindById(1, first));
      }
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&store, t] {
      for (int i = 0; i < kPerThread; ++i) {
        CRequest request = Named(std::to_string(t) + ":" + std::to_string(i));
        store.AddTail(request);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  adding.store(false);
  reader.join();

  EXPECT_EQ(store.Count(), kThreads * kPerThread);
  CRequestList all;
  store.CopyAll(all);
  std::set<int> ids;
  std::set<std::string> traces;
  for (const CRequest& request : all) {
    ids.insert(request.m_StoreId);
    traces.insert(request.m_UserTraceData);
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), kThreads * kPerThread);
  EXPECT_EQ(traces.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

}  // namespace
}  // namespace qel
