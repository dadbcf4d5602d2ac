// The texts of token result codes and of operating-system failures.

#include <gtest/gtest.h>

#include "ackseal/plugin/token_library.h"
#include "foundation/error.h"

#include "token_result.h"

namespace quillon::ackseal {
namespace {

// Covers each entry of the table, then codes outside it, which are printed as the eight
// hexadecimal digits of their 32-bit pattern: -2 gives FFFFFFFE and INT32_MIN gives 80000000.
TEST(TokenResult, TextOfEveryCode) {
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {0, "None"},
      {1, "Test failed"},
      {2, "Not logged"},
      {3, "Wrong password"},
      {4, "Wrong parameters"},
      {5, "Wrong storage key"},
      {6, "Wrong public key"},
      {7, "No s-box"},
      {8, "No parameters"},
      {9, "No hash"},
      {10, "No private key"},
      {11, "No storage key"},
      {12, "No shr key"},
      {13, "No data"},
      {14, "Bad data"},
      {-1, "System error"},
      {15, "Crystal1 Error 0000000F"},
      {16, "Crystal1 Error 00000010"},
      {-2, "Crystal1 Error FFFFFFFE"},
      {0x7FFFFFFF, "Crystal1 Error 7FFFFFFF"},
      {INT32_MIN, "Crystal1 Error 80000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TokenResultText(c.code), c.text) << c.code;
  }
  try {
    ThrowTokenResult(3);
    // Reached only if ThrowTokenResult returns instead of throwing.
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Wrong password");
  }
}

// A nonzero code puts the code, the message and the location into the text; code 0 drops the
// message, so "ignored" never shows.
TEST(TokenResult, OperatingSystemErrorTexts) {
  const OsError with_code(2, "No such file or directory", "EKeyCr1.so");
  EXPECT_STREQ(with_code.what(),
               "System Error. Code: 2. Message: No such file or directory. Location: EKeyCr1.so");
  EXPECT_EQ(with_code.Code(), 2);
  EXPECT_STREQ(OsError(0, "ignored", "C1SignHash").what(),
               "A call to the OS function failed. Location: C1SignHash");
}

}  // namespace
}  // namespace quillon::ackseal
