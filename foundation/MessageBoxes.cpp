/*
 * Sends messages and yes/no questions to one process-wide prompter held in an atomic pointer. Each
 * call loads the pointer once, so a concurrent SetPrompter can't switch prompters partway through
 * a call.
 */
#include "foundation/MessageBoxes.h"

#include <atomic>

#include "foundation/Logger.h"

namespace qel {
namespace {

std::atomic<CPrompter*> installed_prompter{nullptr};

}  // namespace

void SetPrompter(CPrompter* prompter) { installed_prompter = prompter; }

void ShowMessage(const std::string& text, bool log, bool suppress) {
  if (log) Log(GetLogger(), "%s", text.c_str());
  if (suppress) return;
  if (CPrompter* prompter = installed_prompter) (void)prompter->Prompt(text, kAnswerOk);  // OK is the only answer
}

int AskYesNo(const std::string& text, bool suppress, int default_answer) {
  CPrompter* prompter = installed_prompter;
  if (suppress || prompter == nullptr) return default_answer;
  // Any answer other than kAnswerYes counts as No, including kAnswerOk.
  return prompter->Prompt(text, default_answer) == kAnswerYes ? kAnswerYes : kAnswerNo;
}

}  // namespace qel
