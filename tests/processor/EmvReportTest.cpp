/*
 * Tests the EMV parameter report: its text helpers, the full report built from a request's
 * downloaded CA keys and AID records at a given time, and the writing of that report to a
 * per-merchant file. The file tests use a fresh temporary root holding a logs folder and a report
 * folder, a logger of their own, and a clock whose hour a test can change between writes. They
 * check the file contents and folder permissions, the rejection of merchant IDs that cannot name a
 * file, and the log lines written on each failure.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "processor/EmvReport.h"
#include "processor/EmvTables.h"
#include "tests/processor/ProcessorTestParams.h"
#include "tests/support/TempDirectory.h"

namespace qel::test {
namespace {

namespace fs = std::filesystem;

// tm_mon counts from zero, so 2 is March and the report prints 03/05/2024. Only the hour varies,
// which lets a rewrite be told apart from the first write.
std::tm FixedTime(int hour) {
  std::tm time{};
  time.tm_year = 2024 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 5;
  time.tm_hour = hour;
  time.tm_min = 8;
  time.tm_sec = 9;
  return time;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The next search starts one past the previous match, so overlapping matches are counted too.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  // Only file names are kept. directory_iterator gives no order, which the single-entry
  // comparisons below do not need.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(EmvReportTextTest, CenterTextAndHexPairs) {
  // 40 minus 14 characters leaves 26 spaces, split 13 and 13. For the 21-character JCB line, 19
  // spaces split 10 left and 9 right, so the odd space goes on the left. True appends CRLF.
  EXPECT_EQ(CenterText("EMV PARAMETERS", 40, false),
            std::string(13, ' ') + "EMV PARAMETERS" + std::string(13, ' '));
  EXPECT_EQ(CenterText("CARD ASSOCIATION: JCB", 40, true),
            std::string(10, ' ') + "CARD ASSOCIATION: JCB" + std::string(9, ' ') + "\r\n");
  // Text longer than the width is cut to it. Empty text becomes the width in spaces.
  EXPECT_EQ(CenterText("ABCDEF", 4, false), "ABCD");
  EXPECT_EQ(CenterText("", 3, false), "   ");
  EXPECT_EQ(GroupHexPairs("A000000003", false), "A0 00 00 00 03");
  EXPECT_EQ(GroupHexPairs("0F", true), "0F\r\n");
  // A leftover odd character stands alone, and trailing spaces are dropped, so AB followed by two
  // spaces gives just AB.
  EXPECT_EQ(GroupHexPairs("ABC", false), "AB C");
  EXPECT_EQ(GroupHexPairs("AB  ", false), "AB");
  EXPECT_EQ(GroupHexPairs("", true), "\r\n");
}

TEST(EmvReportTextTest, ReportListsKeysAndRecordsUnderTheirSchemes) {
  CRequest request;
  request.m_MerchantID = "123";
  CEmvParameterSet& set = request.m_Reply.m_EmvParameters;
  set.m_CaKeys.push_back({"A000000003", "08",
                          "0123456789ABCDEFFEDCBA987654321011112222333344445555666677778888", "03",
                          "20D213126955DE205ADC2FD2822BD22DE21CF9A8", "311224"});
  // A key under a RID outside the five schemes does not appear anywhere in the expected text.
  set.m_CaKeys.push_back({"A000000099", "01", "00", "03", "00", "311224"});
  CEmvAidRecord jcb;
  // Empty parameters, so the JCB record carries only the built-in defaults.
  LoadEmvAidDefaults(jcb, "A000000065", MakeParams({}));
  set.m_AidRecords.push_back(jcb);

  // The 32-byte modulus prints its first 16 bytes as two rows of eight, then ---, then the last
  // eight bytes, leaving out the middle eight. Schemes with nothing loaded still get their
  // heading. Amounts are in cents: 0 prints as 0.00, and 99999998 as 999999.98.
  const std::string expected =
      "             EMV PARAMETERS             \r\n"
      "\r\n"
      "MERCHANT ID: 123\r\n"
      "DATE: 03/05/2024  TIME: 07:08:09\r\n"
      "\r\n"
      "         CARD ASSOCIATION: VISA         \r\n"
      "\r\n"
      "RID: A0 00 00 00 03\r\n"
      "KEY INDEX: 08\r\n"
      "KEY MODULUS\r\n"
      "01 23 45 67 89 AB CD EF\r\n"
      "FE DC BA 98 76 54 32 10\r\n"
      "---\r\n"
      "55 55 66 66 77 77 88 88\r\n"
      "KEY EXPONENT: 03\r\n"
      "HASH VALUE: 20 D2 13 12 69 55 DE 20 5A DC 2F D2 82 2B D2 2D E2 1C F9 A8\r\n"
      "\r\n"
      "\r\n"
      "      CARD ASSOCIATION: MASTERCARD      \r\n"
      "\r\n"
      "\r\n"
      "   CARD ASSOCIATION: AMERICAN EXPRESS   \r\n"
      "\r\n"
      "\r\n"
      "       CARD ASSOCIATION: DISCOVER       \r\n"
      "\r\n"
      "\r\n"
      "          CARD ASSOCIATION: JCB         \r\n"
      "\r\n"
      "Terminal Capabilities: E0F8C8\r\n"
      "Additional Capabilities: F000F0A001\r\n"
      "Threshold Value RS: 0.00\r\n"
      "Target Percent RS: 20\r\n"
      "Maximum Target Percent RS: 60\r\n"
      "Default DDOL: 9F3704\r\n"
      "Default TDOL: 9F02065F2A029A039C0195059F3704\r\n"
      "Application ID: A0000000651010.2.0200.0120.JCB\r\n"
      "Chip Offline Floor Limit: 0.00\r\n"
      "Fallback Indicator: Y\r\n"
      "TAC Denial: 0010000000\r\n"
      "TAC Online: FC60ACF800\r\n"
      "TAC Default: FC6024A800\r\n"
      "Ctls Terminal Capabilities: E0B8C8\r\n"
      "Ctls Additional Capabilities: F000F0A001\r\n"
      "Ctls Application ID: A0000000651010.6.192\r\n"
      "Ctls Chip Offline Floor Limit: 0.00\r\n"
      "CtlsTranLimit: 999999.98\r\n"
      "CtlsCVMLimit: 999999.98\r\n"
      "Ctls TAC Denial: 0000000000\r\n"
      "Ctls TAC Online: 0000000000\r\n"
      "Ctls TAC Default: 0000000000\r\n"
      "\r\n";
  EXPECT_EQ(BuildEmvParameterReport(request, FixedTime(7)), expected);
}

// A report folder in a fresh temp directory, and a logger of its own whose lines the
// test reads back after stopping it.
class EmvReportFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.Path().empty());
    ASSERT_TRUE(fs::create_directory(root_.Path("logs")));
    // The logger has its own fixed clock and writes under logs, away from the report folder.
    logger_ = std::make_unique<CLogger>(LogOptions{root_.Path("logs"), [] { return FixedTime(7); }});
    options_.folder = root_.Path("PARAM_LOADS");
    // The report clock reads hour_ at each write, so a test can move the time between two writes.
    options_.clock = [this] { return FixedTime(hour_); };
    options_.logger = logger_.get();
    request_.m_MerchantID = "123";
    // Fills request_ with the full default download: ten keys and five AID records.
    LoadEmvParameters(request_, MakeParams({}));
  }
  // Releases the logger in each test, including ones that never call LogText.
  void TearDown() override { logger_.reset(); }

  // Stops the logger, then joins every file in logs, so the checks do not depend on the log file's
  // name.
  std::string LogText() {
    logger_->Stop();
    std::string all;
    for (const auto& entry : fs::directory_iterator(root_.Path("logs"))) {
      std::string text;
      EXPECT_TRUE(ReadWholeFile(entry.path().string(), text).IsOk()) << entry.path();
      all += text;
    }
    return all;
  }

  // The report file name is EMVParam_ followed by the merchant ID.
  std::string ReportPath() const { return options_.folder + "/EMVParam_123.log"; }

  TempDirectory root_{"qel-emvreport-"};
  std::unique_ptr<CLogger> logger_;
  EmvReportOptions options_;
  CRequest request_;
  int hour_ = 7;
};

TEST_F(EmvReportFileTest, WritesTheFullDownloadAndReplacesAnEarlierReport) {
  ASSERT_TRUE(WriteEmvParameterReport(request_, options_));
  std::string written;
  ASSERT_TRUE(ReadWholeFile(ReportPath(), written).IsOk());
  EXPECT_EQ(written, BuildEmvParameterReport(request_, FixedTime(7)));
  // The first VISA key, whose 176-byte modulus is cut to two leading rows and the last row.
  EXPECT_NE(written.find("RID: A0 00 00 00 03\r\nKEY INDEX: 08\r\nKEY MODULUS\r\nD9 FD 6E D7 5D 51 D0 E3\r\n"
                         "06 64 BD 15 70 23 EA A1\r\n---\r\n58 32 A6 78 D6 E1 ED 0B\r\nKEY EXPONENT: 03\r\n"
                         "HASH VALUE: 20 D2 13 12 69 55 DE 20 5A DC 2F D2 82 2B D2 2D E2 1C F9 A8\r\n\r\n"),
            std::string::npos);
  // Ten hash lines for the ten keys and five contactless limits for the five records. Every LF
  // belongs to a CRLF.
  EXPECT_EQ(Count(written, "HASH VALUE: "), 10u);
  EXPECT_EQ(Count(written, "CtlsTranLimit: 999999.98\r\n"), 5u);
  EXPECT_EQ(Count(written, "\n"), Count(written, "\r\n"));

  // A second write at hour 8 replaces the file's content. Only that one file remains in the
  // folder.
  hour_ = 8;
  ASSERT_TRUE(WriteEmvParameterReport(request_, options_));
  ASSERT_TRUE(ReadWholeFile(ReportPath(), written).IsOk());
  EXPECT_EQ(written, BuildEmvParameterReport(request_, FixedTime(8)));
  EXPECT_EQ(Entries(options_.folder), std::vector<std::string>{"EMVParam_123.log"});
}

TEST_F(EmvReportFileTest, TheFolderIsMadeWritableByTheServerOnlyWhateverTheUmask) {
  // With a zero umask, the mode given at creation alone decides the folder's permissions. The old
  // umask is restored before any ASSERT can return early and leave it at zero.
  const mode_t previous = ::umask(0);
  const bool written = WriteEmvParameterReport(request_, options_);
  ::umask(previous);
  ASSERT_TRUE(written);
  // Permissions 0755: only the owner may write.
  EXPECT_EQ(fs::status(options_.folder).permissions(), fs::perms::owner_all | fs::perms::group_read |
                                                           fs::perms::group_exec | fs::perms::others_read |
                                                           fs::perms::others_exec);
}

TEST_F(EmvReportFileTest, MerchantIdThatCannotNameAFileWritesNothing) {
  // Rejected IDs cover path separators, dots, an empty ID, a space, a dot inside the name, a
  // backslash, an absolute path and non-ASCII bytes.
  for (const std::string id :
       {"../evil", "a/b", "..", "", "a b", "id.log", "x\\y", "/tmp/abs", "\xC3\xA9t\xC3\xA9"}) {
    request_.m_MerchantID = id;
    EXPECT_FALSE(WriteEmvParameterReport(request_, options_)) << id;
  }
  // A rejected ID does not even create the report folder, so the root still holds only logs.
  EXPECT_FALSE(fs::exists(options_.folder));
  EXPECT_EQ(Entries(root_.Path()), std::vector<std::string>{"logs"});
  const std::string log = LogText();
  EXPECT_NE(log.find("EMV parameter report not written: MerchantID [../evil] is not usable as a file name"),
            std::string::npos);
  EXPECT_NE(log.find("MerchantID [a/b]"), std::string::npos);

  // Letters, digits, hyphens and underscores are accepted, and each gives its own file.
  for (const std::string id : {"123", "Ab-9_z"}) {
    request_.m_MerchantID = id;
    EXPECT_TRUE(WriteEmvParameterReport(request_, options_)) << id;
    EXPECT_TRUE(fs::is_regular_file(options_.folder + "/EMVParam_" + id + ".log")) << id;
  }
}

TEST_F(EmvReportFileTest, FolderThatCannotBeCreatedIsLoggedAndNothingIsWritten) {
  // A regular file named plain sits where a directory is needed, so the report folder beneath it
  // cannot be created.
  ASSERT_TRUE(WriteFileWithMode(root_.Path("plain"), "x", 0600));
  options_.folder = root_.Path("plain/PARAM_LOADS");
  EXPECT_FALSE(WriteEmvParameterReport(request_, options_));
  // The log line carries an error number and the folder path.
  EXPECT_NE(LogText().find("error at CreateDirectory: 20(" + options_.folder + ")"), std::string::npos);
}

TEST_F(EmvReportFileTest, ReportThatCannotBeWrittenIsLoggedAndLeavesNoTemporaryFile) {
  // A directory at the report's path makes the final write fail.
  fs::create_directories(ReportPath());  // a directory where the report should go
  EXPECT_FALSE(WriteEmvParameterReport(request_, options_));
  // The folder still holds only that directory, so no temporary file is left behind, and the
  // directory itself is untouched.
  EXPECT_EQ(Entries(options_.folder), std::vector<std::string>{"EMVParam_123.log"});
  EXPECT_TRUE(fs::is_directory(ReportPath()));
  EXPECT_NE(LogText().find("EMV parameter report not written: cannot write " + ReportPath()),
            std::string::npos);
}

}  // namespace
}  // namespace qel::test
