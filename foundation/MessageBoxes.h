#pragma once

#include <string>

namespace qel {

// Answer codes of a prompt (the values the original platform's dialogs return).
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// Shows a text to a person and waits for a click: kind kAnswerOk (an OK button),
// kAnswerYes or kAnswerNo (a Yes/No question whose default button is that answer).
// The desktop program installs one; it is called on the user-interface thread only.
class CPrompter {
 public:
  virtual ~CPrompter() = default;
  virtual int Prompt(const std::string& text, int kind) = 0;
};

// Installs the prompter (nullptr: none). Set before the interfaces start, cleared after
// they stop; the prompter must outlive its installation.
void SetPrompter(CPrompter* prompter);

// Logs the text verbatim as one line when log is set; unless suppress is set, shows it
// with an OK button and waits for the click. Without a prompter it returns at once.
// Callers pass the service-mode flag as suppress.
void ShowMessage(const std::string& text, bool log, bool suppress);

// Suppressed (service mode) or without a prompter: the default answer at once.
// Otherwise asks and returns kAnswerYes or kAnswerNo.
int AskYesNo(const std::string& text, bool suppress, int default_answer);

}  // namespace qel
