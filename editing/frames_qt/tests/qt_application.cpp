// The test program's application object, made before the first test and deleted after the last.
#include <QApplication>

#include "editing/frames_qt/tests/widget_fixture.h"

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
  static char name[] = "frames_qt_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
}

}  // namespace quillon::testing
