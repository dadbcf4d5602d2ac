#pragma once
// A confirmation service for the tests of pages: it answers questions from a queue (Cancel when
// the queue runs dry), keeps what it was asked and told, and is installed while it lives. A test
// program using it links the editing frames.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "editing/frames/confirmation.h"

namespace quillon::testing {

class ScriptedConfirmations : public IConfirmationService {
 public:
  ScriptedConfirmations() : scope_(this) {}
  TAnswer Ask(std::string_view text) override {
    asked.emplace_back(text);
    if (answers.empty()) return TAnswer::Cancel;
    TAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  bool Confirm(std::string_view text) override { return Ask(text) == TAnswer::Yes; }
  void Inform(std::string_view text) override { told.emplace_back(text); }

  std::deque<TAnswer> answers;
  std::vector<std::string> asked;
  std::vector<std::string> told;

 private:
  TScopedConfirmations scope_;
};

}  // namespace quillon::testing
