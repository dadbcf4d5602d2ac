/*
 * Holds the password decoding shared by all schemes and the default sources of fresh values:
 * random bytes from getrandom and the system clock as a 100 ns count since 1601.
 */
#include "ackseal/http/proxy_authenticate.h"

#include <sys/random.h>

#include <chrono>

#include "foundation/error.h"
#include "foundation/md5.h"
#include "foundation/password_encoding.h"

namespace quillon::ackseal {
namespace {

void FillRandom(uint8_t* data, size_t size) {
  size_t done = 0;
  // getrandom may return fewer bytes than asked or be interrupted, so it loops; any other failure
  // throws.
  while (done < size) {
    const ssize_t n = getrandom(data + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error("Random bytes are not available");
    }
    done += size_t(n);
  }
}

}  // namespace

std::string TProxyAuthenticateAbstract::Password() const {
  return UnscramblePassword(context_.credentials.password_scrambled);
}

std::string RandomCnonce() {
  uint8_t bytes[16];
  FillRandom(bytes, sizeof(bytes));
  return DigestToHex(bytes);
}

NtlmChallenge8 RandomClientChallenge() {
  NtlmChallenge8 challenge;
  FillRandom(challenge.data(), challenge.size());
  return challenge;
}

uint64_t SystemFiletime() {
  // 1970-01-01 in 100 ns units since 1601-01-01.
  constexpr uint64_t kUnixEpoch = 116444736000000000ull;
  const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  // Nanoseconds since 1970 become 100 ns ticks added to the 1601 offset; one second after 1970
  // gives 116444736010000000.
  return kUnixEpoch +
         uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since_1970).count() / 100);
}

}  // namespace quillon::ackseal
