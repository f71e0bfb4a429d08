/*
 * Checks the defaults, copying and assignment of CRequest, nested reply, admin reply, batch totals
 * and EMV parameter set included. FilledSet makes a parameter set with a given RID and key count.
 * FilledRequest sets at least one field in each group, so operator== has something to compare. The
 * copy tests show that a copy takes every field but m_RequestMarker and owns its EMV parameters,
 * so later changes to the source, or its destruction, leave the copy as it was.
 */
#include <gtest/gtest.h>

#include <memory>

#include "transaction/Request.h"

namespace qel {
namespace {

// Keys indexed "0" up to keys minus one under the tag, plus one AID record with the same tag.
CEmvParameterSet FilledSet(const std::string& tag, int keys) {
  CEmvParameterSet set;
  for (int i = 0; i < keys; ++i) {
    CEmvCaKey key;
    key.m_RID = tag;
    key.m_KeyIndex = std::to_string(i);
    set.m_CaKeys.push_back(key);
  }
  CEmvAidRecord record;
  record.m_RID = tag;
  set.m_AidRecords.push_back(record);
  return set;
}

// A request with a value in fields of every group, nested records included.
CRequest FilledRequest() {
  CRequest request;
  request.m_SessionKeyToken = "0102AB";
  request.m_UserTraceData = "trace";
  request.m_StatusCode = 1003;
  request.m_TranCodeNumber = TranCodeNumber::kEmvSale;
  request.m_OriginalTranCode = TranCodeNumber::kEmvOfflineApprovedSale;
  request.m_TranCodeName = "EMVSale";
  request.m_HostResponseKind = HostResponseKind::kCredit;
  request.m_RequestState = RequestState::kInProcess;
  request.m_RequestMode = RequestMode::kEncrypted;
  // Read back through GetClientAddress after assignment.
  request.m_ClientAddress = "10.0.0.5:0012";
  request.m_AcctNo = "4111111111111111";
  request.m_Authorize = "1250";
  request.m_ProcessingCode = "003000";
  request.m_PartialAuthAllowed = true;
  request.m_Memo = "memo";
  request.m_Reply.m_Approved = true;
  request.m_Reply.m_HostReplyText = "reply";
  request.m_Reply.m_AdminReply.m_NetBatchTotal = "99.00";
  request.m_Reply.m_EmvParameters = FilledSet("A000000003", 2);
  request.m_BatchTotals.m_DebitReturnAmount = "500";
  request.m_DispatchTime = 1700000000;
  request.m_StoreId = 42;
  request.m_ReversalAttemptCount = 2;
  request.m_DialRetry = 1;
  request.m_ClientID = "client";
  request.m_RequestMarker = "Request +>";
  return request;
}

TEST(RequestTest, FreshRecordHoldsTheDefaults) {
  const CRequest request;
  EXPECT_EQ(request.m_StatusCode, 1000);
  EXPECT_EQ(request.m_RequestMode, RequestMode::kClear);
  // kClear has the value 2; the other fields compare against raw numbers: state 0, response kind
  // -1, store id -1.
  EXPECT_EQ(request.m_RequestMode, 2);
  EXPECT_EQ(request.m_RequestState, 0);
  EXPECT_EQ(request.m_TranCodeNumber, 0);
  EXPECT_EQ(request.m_OriginalTranCode, 0);
  EXPECT_EQ(request.m_TranCodeName, "INVALID");
  EXPECT_EQ(request.m_HostResponseKind, -1);
  EXPECT_EQ(request.m_DispatchTime, 0);
  EXPECT_EQ(request.m_StoreId, -1);
  EXPECT_EQ(request.m_ReversalAttemptCount, 0);
  EXPECT_EQ(request.m_DialRetry, 0);
  for (const bool flag :
       {request.m_TrackDataGiven, request.m_AddressGiven, request.m_DuplicateOverride, request.m_CVVGiven,
        request.m_TaxDataGiven, request.m_Contactless, request.m_PartialAuthAllowed,
        request.m_Reply.m_Approved, request.m_Reply.m_Captured, request.m_Reply.m_AdminSuccess}) {
    EXPECT_FALSE(flag);
  }
  EXPECT_EQ(request.m_Reply.m_EmvParameters, CEmvParameterSet());
  EXPECT_EQ(request.m_Reply.m_AdminReply, CAdminReply());
  EXPECT_EQ(request.m_BatchTotals, CBatchTotals());
  EXPECT_EQ(request.m_AcctNo, "");
  EXPECT_EQ(request.m_RequestMarker, "");
  EXPECT_EQ(request.GetResponse(), "");
}

TEST(RequestTest, CopiesCarryEveryFieldButTheRequestMarker) {
  const CRequest source = FilledRequest();

  // The copy's marker is empty though the source's is "Request +>", yet operator== holds, so the
  // marker is not part of the comparison.
  const CRequest constructed(source);
  EXPECT_TRUE(constructed == source);
  EXPECT_EQ(constructed.m_RequestMarker, "");

  CRequest assigned;
  assigned.m_RequestMarker = "own marker";
  // Assignment leaves the target's own marker in place.
  assigned = source;
  EXPECT_TRUE(assigned == source);
  EXPECT_EQ(assigned.m_RequestMarker, "own marker");
  EXPECT_EQ(assigned.GetClientAddress(), "10.0.0.5:0012");
}

TEST(RequestTest, SelfAssignmentChangesNothing) {
  CRequest request = FilledRequest();
  const CRequest before = request;
  CRequest& alias = request;
  // Assigning through a reference to itself must keep every field and the marker.
  request = alias;
  EXPECT_TRUE(request == before);
  EXPECT_EQ(request.m_RequestMarker, "Request +>");
}

TEST(RequestTest, CopyOwnsItsEmvParameters) {
  // On the heap, so the source can be destroyed while copies of it live on.
  auto original = std::make_unique<CRequest>(FilledRequest());
  const CRequest copy(*original);

  // Changing a modulus and clearing the records in the original must not reach the copy.
  original->m_Reply.m_EmvParameters.m_CaKeys.front().m_Modulus = "CHANGED";
  original->m_Reply.m_EmvParameters.m_AidRecords.clear();
  EXPECT_EQ(copy.m_Reply.m_EmvParameters, FilledSet("A000000003", 2));

  CRequest second(copy);
  // After the original is gone, a copy of the copy is changed; the first copy must still equal a
  // fresh set of two keys.
  original.reset();
  second.m_Reply.m_EmvParameters.m_CaKeys.pop_back();
  EXPECT_EQ(copy.m_Reply.m_EmvParameters, FilledSet("A000000003", 2));
}

TEST(RequestTest, AssignmentReplacesAFilledParameterSet) {
  CRequest source;
  source.m_Reply.m_EmvParameters = FilledSet("A000000004", 3);
  CRequest target;
  target.m_Reply.m_EmvParameters = FilledSet("A000000025", 5);

  // The target's five keys are replaced by the source's three, with none left over.
  target = source;
  EXPECT_EQ(target.m_Reply.m_EmvParameters, FilledSet("A000000004", 3));
}

}  // namespace
}  // namespace qel
