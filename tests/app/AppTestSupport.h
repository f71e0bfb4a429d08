#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/MessageBoxes.h"
#include "tests/support/TempDirectory.h"

namespace qel::test {

// A person in front of the desktop program: records every text shown or asked and gives
// the answer it was told to give.
class RecordingPrompter : public CPrompter {
 public:
  explicit RecordingPrompter(int answer = kAnswerYes) : answer_(answer) { SetPrompter(this); }
  ~RecordingPrompter() override { SetPrompter(nullptr); }
  int Prompt(const std::string& text, int kind) override {
    texts.push_back(text);
    return kind == kAnswerOk ? kAnswerOk : answer_;
  }
  std::vector<std::string> texts;

 private:
  const int answer_;
};

// A temporary working directory that is the current directory while it lives, with the
// log folder in it, so the process logger writes there.
class WorkingDirectory {
 public:
  WorkingDirectory() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.Path());
    std::filesystem::create_directory("VELMORA_LOGS");
  }
  ~WorkingDirectory() { std::filesystem::current_path(previous_); }
  const std::string& Path() const { return folder_.Path(); }

  // True once the log written there holds the text (the log thread writes it a moment
  // later; read again every few milliseconds until the time is up).
  bool LogShows(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(20)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (ReadLog().find(text) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string ReadLog() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path("VELMORA_LOGS"))) {
      std::ifstream file(entry.path(), std::ios::binary);
      text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return text;
  }

 private:
  TempDirectory folder_{"qel-app-"};
  std::filesystem::path previous_;
};

}  // namespace qel::test
