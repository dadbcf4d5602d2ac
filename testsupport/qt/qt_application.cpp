#include "testsupport/qt/qt_application.h"

#include <QApplication>

#include <gtest/gtest.h>

// Font configuration caches live until the process ends by the library's design.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace quillon::testing {

namespace {

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { delete QApplication::instance(); }
};

}  // namespace

void EnsureApplication() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "widget_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
}

}  // namespace quillon::testing
