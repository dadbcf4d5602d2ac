/*
 * Turns token result codes into texts. Codes from -1 to 14 get the names in the table. Any other
 * code becomes "Crystal1 Error " plus its 32-bit pattern in eight upper-case hexadecimal digits,
 * and ThrowTokenResult raises that text as an Error.
 */
#include "token_result.h"

#include <cstdio>

#include "foundation/error.h"

namespace quillon::ackseal {

namespace {

struct ResultText {
  int32_t code;
  const char* text;
};

constexpr ResultText kResultTexts[] = {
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
};

}  // namespace

std::string TokenResultText(int32_t code) {
  for (const ResultText& entry : kResultTexts) {
    if (entry.code == code) return entry.text;
  }
  // Eight digits and the terminating zero. The cast to unsigned makes negative codes print their
  // bit pattern.
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<uint32_t>(code));
  return std::string("Crystal1 Error ") + digits;
}

void ThrowTokenResult(int32_t code) {
  throw Error(TokenResultText(code));
}

}  // namespace quillon::ackseal
