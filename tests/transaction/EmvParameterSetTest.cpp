/*
 * Checks the EMV parameter containers, whose CA keys and AID records sit in two public vectors
 * that the tests fill directly. Key builds a CA key whose fields all carry the given index, and
 * Aid builds a record keyed by its RID. KeyIndexes and Rids reduce the two lists to their keys for
 * order comparisons. The tests cover Clear, append order, and assignment replacing both lists with
 * copies of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transaction/EmvParameterSet.h"

namespace qel {
namespace {

CEmvCaKey Key(int index) {
  const std::string n = std::to_string(index);
  // Fields in member order; for index 3 the second field, the key index that KeyIndexes reads, is
  // "03".
  return {"A00000000" + n, "0" + n, "MOD" + n, "03", "CHK" + n, "3112" + n};
}

CEmvAidRecord Aid(const std::string& rid) {
  CEmvAidRecord record;
  record.m_RID = rid;
  record.m_AidList = rid + "1010.2.0002.0002.LABEL";
  record.m_FloorLimit = "0";
  record.m_TerminalRole = "Merchant";
  record.m_CtlsAdditionalCapabilities = "F000F0A001";
  return record;
}

std::vector<std::string> KeyIndexes(const CEmvParameterSet& set) {
  std::vector<std::string> indexes;
  for (const CEmvCaKey& key : set.m_CaKeys) indexes.push_back(key.m_KeyIndex);
  return indexes;
}

std::vector<std::string> Rids(const CEmvParameterSet& set) {
  std::vector<std::string> rids;
  for (const CEmvAidRecord& record : set.m_AidRecords) rids.push_back(record.m_RID);
  return rids;
}

TEST(EmvParameterSetTest, ClearEmptiesEveryFieldOfARecord) {
  CEmvAidRecord record = Aid("A000000003");
  record.Clear();
  // Clear must leave the record equal to a default-constructed one, compared through operator==.
  EXPECT_EQ(record, CEmvAidRecord());
  EXPECT_EQ(record.m_RID, "");
}

TEST(EmvParameterSetTest, ListsKeepAppendOrder) {
  CEmvParameterSet set;
  EXPECT_TRUE(KeyIndexes(set).empty());
  EXPECT_TRUE(Rids(set).empty());
  std::vector<std::string> expected;
  // Appended in loop order, so the expected indexes run "00" to "09".
  for (int i = 0; i < 10; ++i) {
    set.m_CaKeys.push_back(Key(i));
    expected.push_back("0" + std::to_string(i));
  }
  EXPECT_EQ(KeyIndexes(set), expected);
}

TEST(EmvParameterSetTest, AssignmentReplacesBothListsAndSharesNothing) {
  CEmvParameterSet source;
  source.m_CaKeys = {Key(1), Key(2)};
  source.m_AidRecords = {Aid("A000000004"), Aid("A000000003")};

  CEmvParameterSet target;
  target.m_CaKeys = {Key(7), Key(8), Key(9)};
  target.m_AidRecords = {Aid("A000000025")};
  // The target starts with three keys and one record; afterwards it must hold exactly the source's
  // two of each, with none of its own left.
  target = source;
  EXPECT_EQ(target, source);
  EXPECT_EQ(KeyIndexes(target), (std::vector<std::string>{"01", "02"}));
  EXPECT_EQ(Rids(target), (std::vector<std::string>{"A000000004", "A000000003"}));

  // Refilling the source leaves the copy as it was, and the copy keeps nothing old.
  source.m_CaKeys.clear();
  source.m_CaKeys.push_back(Key(5));
  // The change to the source's record must not show in the target, so the records are held by
  // value, not shared.
  source.m_AidRecords.front().m_FloorLimit = "5000";
  EXPECT_EQ(KeyIndexes(target), (std::vector<std::string>{"01", "02"}));
  EXPECT_EQ(target.m_AidRecords.front().m_FloorLimit, "0");
  // A second assignment from a one-key source shrinks the target's list to that one key.
  target = source;
  EXPECT_EQ(KeyIndexes(target), (std::vector<std::string>{"05"}));
}

}  // namespace
}  // namespace qel
