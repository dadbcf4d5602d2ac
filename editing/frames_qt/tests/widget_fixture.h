#pragma once
// Helpers of the page widget tests: the application object, a window shown and active so that
// shortcuts reach it, key presses, and the answer to a message box opened by the code under
// test.

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include <gtest/gtest.h>

#include "editing/frames/editor_frame.h"
#include "testsupport/qt/qt_application.h"

namespace quillon::testing {

// As a fixture's first member: the application exists before the fixture's widgets.
struct WithApplication {
  WithApplication() { EnsureApplication(); }
};

// Shows a top-level widget, makes it the active window and waits until it is.
inline bool ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  return QTest::qWaitForWindowActive(&window);
}

// Presses the first shortcut of a sequence on the widget with the focus (or the window).
inline void Press(QWidget& window, const QKeySequence& sequence) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
  const QKeyCombination key = sequence[0];
  QTest::keyClick(target, key.key(), key.keyboardModifiers());
}

// The window side of a page that counts its Back and Forward.
struct CountingHost : IMainDispatcher {
  void Back() override { ++backs; }
  void Forward() override { ++forwards; }
  void GotoLink(std::u16string_view) override {}
  void DomainAdded(TDomain*) override {}
  void DomainDeleted(std::string_view) override {}
  void DomainRenamed(std::string_view, std::string_view) override {}
  int backs = 0;
  int forwards = 0;
};

// Runs `answer` on the next message box, as soon as one is shown.
inline void OnNextMessageBox(std::function<void(QMessageBox&)> answer) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      answer(*box);
    }
  });
  timer->start();
}

}  // namespace quillon::testing
