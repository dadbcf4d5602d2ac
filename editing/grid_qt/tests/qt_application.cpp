// The test program's application object, and what the font library keeps for the whole process.
#include <QApplication>

#include "editing/grid_qt/tests/grid_widget_fixture.h"

// Font configuration caches live until the process ends by the library's design.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace quillon::testing_grid_qt {

namespace {

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { delete QApplication::instance(); }
};

}  // namespace

void EnsureApplication() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "grid_qt_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
}

}  // namespace quillon::testing_grid_qt
