/*
 * Test helpers that build request payloads and read reply payloads of the control protocol. Params
 * and Items each append to their own stream through chained calls, and Bytes() copies out what has
 * been written so far. ReplyReader loads a payload into a stream and reads parameters back in the
 * order they were written, keeping one success flag for the whole sequence. ItemText and TextItem
 * scan and build tagged items by hand, and the two proof functions give the HMAC-MD5 hex digests
 * of the handshake.
 */
#pragma once
// Building request payloads and reading reply payloads of the control protocol, written from the
// wire format: parameter lists of counted values, record blocks and tagged items.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/hmac_md5.h"
#include "foundation/little_endian.h"
#include "foundation/tld_params.h"
#include "foundation/tld_stream.h"

namespace quillon::server::testing {

class Params {
 public:
  Params& Int(int32_t value) {
    WriteIntParam(stream_, value);
    return *this;
  }
  Params& Str(std::string_view text) {
    WriteParams(stream_, text);
    return *this;
  }
  Params& Blob(const std::vector<uint8_t>& bytes) {
    WriteBlobParam(stream_, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return *this;
  }
  Params& Nil() {
    WriteBlobParam(stream_, nullptr, 0);
    return *this;
  }
  // A blob of 32-bit words: handle lists and job numbers.
  Params& Words(const std::vector<uint32_t>& words) {
    // Four little-endian bytes per word: {1, 2} becomes the 8 bytes 01 00 00 00 02 00 00 00.
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) StoreLe32(bytes.data() + 4 * i, words[i]);
    return Blob(bytes);
  }
  std::vector<uint8_t> Bytes() const {
    return std::vector<uint8_t>(stream_.Memory(), stream_.Memory() + stream_.Size());
  }

 private:
  TltldStream stream_;
};

class ReplyReader {
 public:
  explicit ReplyReader(const std::vector<uint8_t>& payload) : limit_(payload.size()) {
    if (!payload.empty()) stream_.Write(payload.data(), static_cast<int64_t>(payload.size()));
    // The write leaves the position at the end, so it is reset for reading to start at the first
    // parameter.
    stream_.SetPosition(0);
  }
  int32_t Int() {
    int32_t value = 0;
    // Once a read fails, the && skips every later read, which then returns its default, so a
    // caller can read all values and check Ok() once at the end.
    ok_ = ok_ && ReadIntParam(stream_, limit_, value);
    return value;
  }
  int64_t Int64() {
    int64_t value = 0;
    ok_ = ok_ && ReadInt64Param(stream_, limit_, value);
    return value;
  }
  std::string Str() {
    std::string value;
    ok_ = ok_ && ReadStrParam(stream_, limit_, value);
    return value;
  }
  // Nothing for a nil blob.
  std::optional<std::vector<uint8_t>> Blob() {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    ok_ = ok_ && ReadBlobParam(stream_, limit_, data, size);
    // A failed read and a nil blob both give nullopt; Ok() tells them apart.
    if (!ok_ || data == nullptr) return std::nullopt;
    return std::vector<uint8_t>(data, data + size);
  }
  bool Ok() const { return ok_; }

 private:
  TltldStream stream_;
  int64_t limit_;
  bool ok_ = true;
};

// Record block item areas (what travels as a block blob).
class Items {
 public:
  Items& Str(uint32_t tag, std::string_view text) {
    stream_.WriteStrItem(tag, text);
    return *this;
  }
  Items& Int(uint32_t tag, int32_t value) {
    stream_.WriteIntItem(tag, value);
    return *this;
  }
  std::vector<uint8_t> Bytes() const {
    return std::vector<uint8_t>(stream_.Memory(), stream_.Memory() + stream_.Size());
  }

 private:
  TltldStream stream_;
};

// The text of the first item with the tag in an item area.
inline std::optional<std::string> ItemText(const std::vector<uint8_t>& items, uint32_t tag) {
  size_t at = 0;
  while (at + 8 <= items.size()) {
    const uint32_t item_tag = LoadLe32(items.data() + at);
    const uint32_t length = LoadLe32(items.data() + at + 4);
    // A tag of 0 ends the area. The length is checked by subtraction, which cannot wrap because at
    // + 8 fits; in a 20-byte area an item at 0 may have a length of at most 12.
    if (item_tag == 0 || length > items.size() - at - 8) break;
    if (item_tag == tag)
      return std::string(reinterpret_cast<const char*>(items.data() + at + 8), length);
    at += 8 + length;
  }
  return std::nullopt;
}

// A tagged item: tag, length, value.
inline std::vector<uint8_t> TextItem(uint32_t tag, std::string_view text) {
  std::vector<uint8_t> item(8 + text.size());
  StoreLe32(item.data(), tag);
  StoreLe32(item.data() + 4, static_cast<uint32_t>(text.size()));
  std::copy(text.begin(), text.end(), item.begin() + 8);
  return item;
}

inline std::string ClientProof(std::string_view password, std::string_view c, std::string_view s) {
  // c precedes s here and follows it in ServerProof, and the suffixes differ, so the two proofs
  // for the same inputs differ.
  return HmacMd5Hex(password, std::string(c) + std::string(s) + "CLIENT HELLO");
}

inline std::string ServerProof(std::string_view password, std::string_view c, std::string_view s) {
  return HmacMd5Hex(password, std::string(s) + std::string(c) + "SERVER HELLO");
}

}  // namespace quillon::server::testing
