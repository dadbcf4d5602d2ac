// The message boxes of the confirmation service: caption, text, icon, and the answer of each
// button and of Escape.
#include "editing/frames_qt/message_box_confirmations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include "editing/frames_qt/tests/widget_fixture.h"

namespace quillon::testing {
namespace {

TEST(MessageBoxConfirmations, AskShowsAWarningWithYesNoCancel) {
  EnsureApplication();
  struct Case {
    QMessageBox::StandardButton button;  // NoButton: Escape is pressed
    TAnswer answer;
  } cases[] = {
      {QMessageBox::Yes, TAnswer::Yes},
      {QMessageBox::No, TAnswer::No},
      {QMessageBox::Cancel, TAnswer::Cancel},
      {QMessageBox::NoButton, TAnswer::Cancel},
  };
  for (const Case& c : cases) {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Ask blocks in exec until a button closes the box, so the handler must answer from inside. It
    // copies the box's state first, because the box is destroyed when Show returns.
    OnNextMessageBox([&](QMessageBox& box) {
      title = box.windowTitle();
      text = box.text();
      icon = box.icon();
      buttons = box.standardButtons();
      if (c.button == QMessageBox::NoButton) {
        QTest::keyClick(&box, Qt::Key_Escape);
      } else {
        box.button(c.button)->click();
      }
    });
    // Without a parent widget, the box opens as a top-level window.
    TMessageBoxConfirmations confirmations;
    // The Escape case expects Cancel because Ask passes Cancel as the escape button.
    EXPECT_EQ(confirmations.Ask("Save changes?"), c.answer);
    EXPECT_EQ(title, QStringLiteral("Quillon Configurator"));
    EXPECT_EQ(text, QStringLiteral("Save changes?"));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  }
}

TEST(MessageBoxConfirmations, ConfirmAnswersYesOnlyForYes) {
  EnsureApplication();
  TMessageBoxConfirmations confirmations;
  OnNextMessageBox([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
  EXPECT_TRUE(confirmations.Confirm("Overwrite existing file?"));
  // Confirm passes No as the escape button, so Escape gives false.
  OnNextMessageBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
  EXPECT_FALSE(confirmations.Confirm("Overwrite existing file?"));
  QString text;
  OnNextMessageBox([&](QMessageBox& box) {
    text = box.text();
    box.button(QMessageBox::Ok)->click();
  });
  // Inform returns nothing, so only the text shown can be checked.
  confirmations.Inform("The name is empty");
  EXPECT_EQ(text, QStringLiteral("The name is empty"));
}

}  // namespace
}  // namespace quillon::testing
