/*
 * Overwrites the bytes of a raw buffer, a narrow or UTF-16 string or a byte vector with zeros
 * through explicit_bzero, then empties the container.
 */
#include "ackseal/http/secret_wipe.h"

#include <string.h>

#include <cstdint>

namespace quillon::ackseal {

void WipeBytes(void* data, size_t size) {
  if (data != nullptr && size != 0) explicit_bzero(data, size);
}

void WipeString(std::string& text) {
  WipeBytes(text.data(), text.size());
  text.clear();
}

void WipeString(std::u16string& text) {
  // The size counts char16_t units, so it is scaled to bytes: five characters wipe ten bytes.
  WipeBytes(text.data(), text.size() * sizeof(char16_t));
  text.clear();
}

void WipeVector(std::vector<uint8_t>& bytes) {
  WipeBytes(bytes.data(), bytes.size());
  bytes.clear();
}

}  // namespace quillon::ackseal
