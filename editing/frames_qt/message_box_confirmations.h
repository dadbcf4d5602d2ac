#pragma once
// The console's confirmation service: questions and messages in message boxes captioned
// "Quillon Configurator", with a warning icon, over the given parent window.

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "editing/frames/confirmation.h"

namespace quillon {

class TMessageBoxConfirmations : public IConfirmationService {
 public:
  explicit TMessageBoxConfirmations(QWidget* parent = nullptr) : parent_(parent) {}

  TAnswer Ask(std::string_view text) override;
  bool Confirm(std::string_view text) override;
  void Inform(std::string_view text) override;

 private:
  QMessageBox::StandardButton Show(std::string_view text, QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton escape);
  QPointer<QWidget> parent_;
};

}  // namespace quillon
