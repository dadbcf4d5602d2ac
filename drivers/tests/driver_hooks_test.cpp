// Hooks installed for a scope: messages reach the innermost scope's hooks, and each scope puts
// back what it found, also when it is left by an exception.

#include "drivers/driver_hooks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quillon {
namespace {

std::string received;

void OuterError(const char* text) {
  received += std::string("outer error ") + text + ";";
}
void OuterLog(const char* text) {
  received += std::string("outer log ") + text + ";";
}
void InnerError(const char* text) {
  received += std::string("inner error ") + text + ";";
}
void InnerLog(const char* text) {
  received += std::string("inner log ") + text + ";";
}

void ReportBoth(const char* text) {
  ReportToErrorHook(text);
  LogDriverMessage(text);
}

TEST(ScopedDriverHooks, NestedScopesPutBackWhatTheyFound) {
  received.clear();
  ASSERT_EQ(ErrorHook(), nullptr);
  ASSERT_EQ(DriverLogHook(), nullptr);
  {
    const TScopedDriverHooks outer(&OuterError, &OuterLog);
    ReportBoth("1");
    try {
      const TScopedDriverHooks inner(&InnerError, &InnerLog);
      ReportBoth("2");
      throw std::runtime_error("leaves the scope");
    } catch (const std::runtime_error&) {
    }
    ReportBoth("3");
  }
  ReportBoth("dropped");
  EXPECT_EQ(received,
            "outer error 1;outer log 1;inner error 2;inner log 2;outer error 3;outer log 3;");
  EXPECT_EQ(ErrorHook(), nullptr);
  EXPECT_EQ(DriverLogHook(), nullptr);
}

}  // namespace
}  // namespace quillon
