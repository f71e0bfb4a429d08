/*
 * Tests the security provider and a TLS session built on it. Initialize makes the credentials
 * valid, and Release drops them; Release can be called twice, and Initialize works again after it.
 * A session on a provider that was never initialized fails its first handshake step with a fixed
 * code and text. Trust anchors start as the system's store. SetTrustAnchors can replace them with
 * a CA file; a refused file keeps the current anchors, and an empty path returns to the system's
 * store.
 */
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
  // Both endpoints point at the same local fake host, so whichever one is current is reachable.
  g_hostList.SetEndpoints(endpoint, endpoint);
  CSecurityProvider released;
  // This provider is never initialized, so the session has no valid credentials to offer.
  CHostSslSession session(released);
  EXPECT_FALSE(session.ConnectToHost(false));
  EXPECT_EQ(session.GetErrorCode(), 3102);
  EXPECT_EQ(session.GetErrorText(), "InitializeSecurityContext Failed (A) - Status = -2146893042");
}

TEST(SecurityProviderTest, TrustAnchorsFromACaFileOrTheSystem) {
  CSecurityProvider provider;
  // The current anchors; null (and the reason shown) when they could not be had.
  const auto anchors = [&provider] {
    const Result<std::shared_ptr<const TlsTrustStore>> trust = provider.GetTrustAnchors();
    EXPECT_TRUE(trust.IsOk()) << trust.ErrorText();
    return trust.IsOk() ? trust.Value() : nullptr;
  };
  EXPECT_NE(anchors(), nullptr);  // the system's store
  Status set = provider.SetTrustAnchors(test::TestPki::Shared()->CaFile());
  ASSERT_TRUE(set.IsOk()) << set.ErrorText();
  const auto from_file = anchors();
  EXPECT_NE(from_file, nullptr);
  const std::string missing = test::TestPki::Shared()->Folder() + "/missing.pem";
  set = provider.SetTrustAnchors(missing);
  ASSERT_FALSE(set.IsOk());
  EXPECT_EQ(set.ErrorText(), "CA file " + missing + " could not be read: cannot open " + missing +
                                 ": No such file or directory");
  // The same pointer comes back, so the anchors loaded from the file were kept as they were.
  EXPECT_EQ(anchors(), from_file);  // a refused file changes nothing
  set = provider.SetTrustAnchors("");
  ASSERT_TRUE(set.IsOk()) << set.ErrorText();
  // The empty path replaces the file's anchors with a different store, the system's.
  EXPECT_NE(anchors(), from_file);
}

}  // namespace
}  // namespace qel
