#pragma once
// The result codes of the key token library and the texts the signer raises for them. Codes 2
// ("Not logged") and 11 ("No storage key") ask for credentials; every other non-zero code is a
// failure.

#include <cstdint>
#include <string>

namespace quillon::ackseal {

inline constexpr int32_t kTokenOk = 0;
inline constexpr int32_t kTokenNotLogged = 2;
inline constexpr int32_t kTokenWrongParameters = 4;
inline constexpr int32_t kTokenNoStorageKey = 11;
inline constexpr int32_t kTokenBadData = 14;

// The fixed text of a known code; for any other code "Crystal1 Error " and the code as eight
// upper-case hexadecimal digits (two's complement for negative codes).
std::string TokenResultText(int32_t code);

// Throws quillon::Error with TokenResultText(code).
[[noreturn]] void ThrowTokenResult(int32_t code);

}  // namespace quillon::ackseal
