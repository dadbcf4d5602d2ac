/*
 * Holds the process-wide confirmation service pointer and the "no confirmations" flag as plain
 * globals. Confirmations falls back to a built-in silent service whenever nothing is installed.
 */
#include "editing/frames/confirmation.h"

namespace quillon {
namespace {

class TSilentConfirmations : public IConfirmationService {
 public:
  // Every question is refused: Ask gives Cancel, Confirm gives false, and Inform drops the text.
  TAnswer Ask(std::string_view) override { return TAnswer::Cancel; }
  bool Confirm(std::string_view) override { return false; }
  void Inform(std::string_view) override {}
};

TSilentConfirmations silent;
// Null means the silent service is in use; the pointer is never owned or deleted here.
IConfirmationService* current = nullptr;
bool no_confirmations = false;

}  // namespace

IConfirmationService& Confirmations() {
  return current != nullptr ? *current : silent;
}

void SetConfirmations(IConfirmationService* service) {
  current = service;
}

// Saves the current service at construction and restores it at destruction, so nested scopes
// unwind in reverse order. A SetConfirmations call made inside the scope is undone when the scope
// ends.
TScopedConfirmations::TScopedConfirmations(IConfirmationService* service) : previous_(current) {
  current = service;
}

TScopedConfirmations::~TScopedConfirmations() {
  current = previous_;
}

bool NoConfirmations() {
  return no_confirmations;
}

void SetNoConfirmations(bool on) {
  no_confirmations = on;
}

}  // namespace quillon
