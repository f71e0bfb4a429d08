/*
 * Tests the message and question helpers through a recording prompter that keeps each text with
 * its kind and returns a set answer. The fixture installs it in SetUp and removes it in TearDown,
 * so the test without the fixture starts with no prompter. The tests check three cases: suppressed
 * calls never reach the prompter and return the given default, shown calls pass their kind, and
 * with no prompter the default comes back at once.
 */
#include "foundation/MessageBoxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel {
namespace {

struct RecordingPrompter : CPrompter {
  int answer = kAnswerYes;
  std::vector<std::pair<std::string, int>> prompts;
  int Prompt(const std::string& text, int kind) override {
    prompts.emplace_back(text, kind);
    return answer;
  }
};

struct MessageBoxesTest : ::testing::Test {
  RecordingPrompter prompter;
  void SetUp() override { SetPrompter(&prompter); }
  void TearDown() override { SetPrompter(nullptr); }
};

TEST_F(MessageBoxesTest, SuppressedMessagesAndQuestionsNeverReachAPerson) {
  // With its last argument true the message is not prompted, and a question with its second
  // argument true returns the default it is given.
  ShowMessage("100% done", false, true);
  EXPECT_EQ(AskYesNo("Retry?", true, kAnswerNo), kAnswerNo);
  EXPECT_EQ(AskYesNo("Retry?", true, kAnswerYes), kAnswerYes);
  EXPECT_TRUE(prompter.prompts.empty());
}

TEST_F(MessageBoxesTest, ShownMessagesAndQuestionsPassTheirKind) {
  ShowMessage("Stopped", false, false);
  prompter.answer = kAnswerNo;
  // The prompter's answer wins over the default when the question is shown.
  EXPECT_EQ(AskYesNo("Retry?", false, kAnswerYes), kAnswerNo);
  ASSERT_EQ(prompter.prompts.size(), 2u);
  // A message is prompted with kind kAnswerOk and a question with kind kAnswerYes.
  EXPECT_EQ(prompter.prompts[0], std::make_pair(std::string("Stopped"), kAnswerOk));
  EXPECT_EQ(prompter.prompts[1], std::make_pair(std::string("Retry?"), kAnswerYes));
}

TEST(MessageBoxesNoPrompterTest, WithoutAPrompterTheDefaultAnswersAtOnce) {
  // Cleared here because this test has no fixture to do it.
  SetPrompter(nullptr);
  ShowMessage("nobody sees this", false, false);
  EXPECT_EQ(AskYesNo("Retry?", false, kAnswerNo), kAnswerNo);
}

}  // namespace
}  // namespace qel
