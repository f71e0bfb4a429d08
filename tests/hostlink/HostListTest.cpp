#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "hostlink/HostList.h"

namespace qel {
namespace {

const CHostEndpoint kHostA("host-a.example", "443");
const CHostEndpoint kHostB("host-b.example", "8443");

class HostListTest : public ::testing::Test {
 protected:
  void SetUp() override { list_.SetEndpoints(kHostA, kHostB); }
  CHostList list_;
};

TEST_F(HostListTest, StartsWithHostAOnPort443ByDefault) {
  CHostList fresh;
  EXPECT_EQ(fresh.GetCurrent().GetPort(), "443");
  EXPECT_EQ(list_.GetCurrent(), kHostA);
}

TEST_F(HostListTest, FailsOverBothWaysAndIgnoresStaleReports) {
  EXPECT_EQ(list_.Failover(kHostA), kHostB);
  EXPECT_EQ(list_.GetCurrent(), kHostB);
  // A second report for host A, made by a session that started before the switch.
  EXPECT_EQ(list_.Failover(kHostA), kHostB);
  EXPECT_EQ(list_.Failover(kHostB), kHostA);
  // An endpoint that is not in the list changes nothing.
  EXPECT_EQ(list_.Failover(CHostEndpoint("host-a.example", "444")), kHostA);
}

TEST_F(HostListTest, ResetWithSecondaryFirstStartsWithHostB) {
  list_.Reset(false);
  EXPECT_EQ(list_.GetCurrent(), kHostB);
  // A failure on host B makes host A current; a second report for host B leaves it so.
  EXPECT_EQ(list_.Failover(kHostB), kHostA);
  EXPECT_EQ(list_.Failover(kHostB), kHostA);
  list_.Reset(true);
  EXPECT_EQ(list_.GetCurrent(), kHostA);
}

TEST_F(HostListTest, NewEndpointsKeepTheOrderOfTheLastReset) {
  list_.Reset(false);
  const CHostEndpoint other_a("a2.example", "443");
  const CHostEndpoint other_b("b2.example", "443");
  list_.SetEndpoints(other_a, other_b);
  EXPECT_EQ(list_.GetCurrent(), other_b);
}

TEST_F(HostListTest, SessionsFailingOnTheSameEndpointTogetherSwitchOnce) {
  constexpr int kSessions = 16;
  std::vector<std::thread> sessions;
  for (int i = 0; i < kSessions; ++i) {
    sessions.emplace_back([this] { EXPECT_EQ(list_.Failover(kHostA), kHostB); });
  }
  for (std::thread& session : sessions) session.join();
  EXPECT_EQ(list_.GetCurrent(), kHostB);
}

}  // namespace
}  // namespace qel
