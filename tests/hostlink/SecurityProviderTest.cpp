#include <gtest/gtest.h>

#include "hostlink/HostList.h"
#include "hostlink/HostSslSession.h"
#include "hostlink/SecurityProvider.h"
#include "tests/support/FakeProcessorHost.h"
#include "tests/support/TestPki.h"

namespace qel {
namespace {

TEST(SecurityProviderTest, ReleaseIsHarmlessTwiceAndInitializeWorksAgain) {
  CSecurityProvider provider;
  ASSERT_TRUE(provider.Initialize());
  EXPECT_TRUE(provider.GetCredentials().IsValid());
  EXPECT_TRUE(provider.Release());
  EXPECT_TRUE(provider.Release());
  EXPECT_FALSE(provider.GetCredentials().IsValid());
  ASSERT_TRUE(provider.Initialize());
  EXPECT_TRUE(provider.GetCredentials().IsValid());
}

TEST(SecurityProviderTest, SessionWithoutCredentialsFailsItsFirstHandshakeStep) {
  test::FakeProcessorHost host;
  ASSERT_TRUE(host.Start()) << host.LastError();
  const CHostEndpoint endpoint("localhost", std::to_string(host.Port()));
  g_hostList.SetEndpoints(endpoint, endpoint);
  CSecurityProvider released;
  CHostSslSession session(released);
  EXPECT_FALSE(session.ConnectToHost(false));
  EXPECT_EQ(session.GetErrorCode(), 3102);
  EXPECT_EQ(session.GetErrorText(), "InitializeSecurityContext Failed (A) - Status = -2146893042");
}

TEST(SecurityProviderTest, TrustAnchorsFromACaFileOrTheSystem) {
  CSecurityProvider provider;
  std::string error;
  EXPECT_NE(provider.GetTrustAnchors(error), nullptr) << error;  // the system's store
  ASSERT_TRUE(provider.SetTrustAnchors(test::TestPki::Shared()->CaFile(), error)) << error;
  const auto from_file = provider.GetTrustAnchors(error);
  EXPECT_NE(from_file, nullptr);
  EXPECT_FALSE(provider.SetTrustAnchors(test::TestPki::Shared()->Folder() + "/missing.pem", error));
  EXPECT_EQ(provider.GetTrustAnchors(error), from_file);  // a refused file changes nothing
  ASSERT_TRUE(provider.SetTrustAnchors("", error)) << error;
  EXPECT_NE(provider.GetTrustAnchors(error), from_file);
}

}  // namespace
}  // namespace qel
