#pragma once
// The one place where pages ask the administrator a question or tell him something. Every
// question and message of the editing framework goes through the current confirmation service;
// the console installs one that shows message boxes, tests install one that answers from a
// script. Without an installed service the questions answer Cancel (nothing is applied and
// nothing is dropped) and the messages go nowhere.
//
// The "no confirmations" setting belongs to the console's settings; the frames read it here so
// that a page leaves without the "Save changes?" question when it is on.

#include <string_view>

namespace quillon {

// The caption of every question and message box of the console's pages.
inline constexpr std::string_view kConfirmationCaption = "Quillon Configurator";
// Asked when a modified page is left.
inline constexpr std::string_view kSaveChangesQuestion = "Save changes?";
// Asked when a details panel holding invalid data is left.
inline constexpr std::string_view kContinueEditQuestion = "Validation error. Continue edit data?";

enum class TAnswer { Yes, No, Cancel };

class IConfirmationService {
 public:
  virtual ~IConfirmationService() = default;
  // A warning with the buttons Yes, No and Cancel; closing the box answers Cancel.
  virtual TAnswer Ask(std::string_view text) = 0;
  // A warning with the buttons Yes and No; closing the box answers No.
  virtual bool Confirm(std::string_view text) = 0;
  // A message with an OK button.
  virtual void Inform(std::string_view text) = 0;
};

// The service in use: the installed one, or the silent one that answers Cancel and No.
IConfirmationService& Confirmations();
// Installs a service (nullptr goes back to the silent one). The caller keeps it alive while it
// is installed.
void SetConfirmations(IConfirmationService* service);

// Installs a service for a scope and puts the previous one back at its end.
class TScopedConfirmations {
 public:
  explicit TScopedConfirmations(IConfirmationService* service);
  ~TScopedConfirmations();
  TScopedConfirmations(const TScopedConfirmations&) = delete;
  TScopedConfirmations& operator=(const TScopedConfirmations&) = delete;

 private:
  IConfirmationService* previous_;
};

// The "no confirmations" setting: a modified page is applied without the question when it is
// left (the question about invalid details data is asked regardless). Off at start.
bool NoConfirmations();
void SetNoConfirmations(bool on);

}  // namespace quillon
