/*
 * Shows each question or message of the confirmation service as a modal warning box and turns the
 * button pressed into the service's answer. Ask, Confirm and Inform each choose a set of buttons
 * and the button that Escape stands for. Each then calls Show, which builds the box over parent_
 * and runs it with exec until a button closes it.
 */
#include "editing/frames_qt/message_box_confirmations.h"

namespace quillon {

QMessageBox::StandardButton TMessageBoxConfirmations::Show(std::string_view text,
                                                           QMessageBox::StandardButtons buttons,
                                                           QMessageBox::StandardButton escape) {
  QMessageBox box(QMessageBox::Warning,
                  QString::fromUtf8(kConfirmationCaption.data(),
                                    static_cast<qsizetype>(kConfirmationCaption.size())),
                  QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), buttons,
                  parent_);
  // When Escape is pressed, the box returns this button's value. Ask therefore reads Escape as
  // Cancel, and Confirm reads it as No.
  box.setEscapeButton(escape);
  const int result = box.exec();
  // exec returns the StandardButton value of the button that closed the box, which is why this
  // cast holds.
  return static_cast<QMessageBox::StandardButton>(result);
}

TAnswer TMessageBoxConfirmations::Ask(std::string_view text) {
  switch (
      Show(text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel)) {
    case QMessageBox::Yes:
      return TAnswer::Yes;
    case QMessageBox::No:
      return TAnswer::No;
    // Cancel, and Escape through the Cancel escape button, both land here.
    default:
      return TAnswer::Cancel;
  }
}

bool TMessageBoxConfirmations::Confirm(std::string_view text) {
  return Show(text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TMessageBoxConfirmations::Inform(std::string_view text) {
  Show(text, QMessageBox::Ok, QMessageBox::Ok);
}

}  // namespace quillon
