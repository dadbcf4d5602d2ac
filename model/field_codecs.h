#pragma once
// Binary field values shared by several record classes: the quota block, lists of 32-bit numbers
// and group access lists. Values come from drivers; trailing bytes that do not make a whole entry
// are ignored.

#include <array>
#include <cstdint>
#include <vector>

namespace quillon {

// Word 0 enables limits (bit i enables limit i); words 1 to 7 hold the limits: account size,
// message count, incoming message size, outgoing message size, daily traffic size, daily message
// count, recipients per message.
struct TQuota {
  enum Limit {
    kAccountSize,
    kMessageCount,
    kIncomingMessageSize,
    kOutgoingMessageSize,
    kDailyTraffic,
    kDailyMessages,
    kRecipientsPerMessage,
  };
  std::array<uint32_t, 8> words{};

  bool Enabled(Limit limit) const { return (words[0] >> limit & 1u) != 0; }
  void SetEnabled(Limit limit, bool on) {
    words[0] = on ? words[0] | 1u << limit : words[0] & ~(1u << limit);
  }
  uint32_t Value(Limit limit) const { return words[1 + limit]; }
  void SetValue(Limit limit, uint32_t value) { words[1 + limit] = value; }
  friend bool operator==(const TQuota&, const TQuota&) = default;
};

// At most 32 bytes of the value (its length rounded down to whole words) over 32 zero bytes.
TQuota ReadQuota(const std::vector<uint8_t>& value);
std::vector<uint8_t> QuotaBytes(const TQuota& quota);

// 32-bit numbers, 4 bytes each (group memberships, schedule lists).
std::vector<int32_t> ReadNumberList(const std::vector<uint8_t>& value);
std::vector<uint8_t> NumberListBytes(const std::vector<int32_t>& numbers);

// Pairs (group number, access), 8 bytes each.
struct TGroupAccess {
  int32_t group = 0;
  int32_t access = 0;
  friend bool operator==(const TGroupAccess&, const TGroupAccess&) = default;
};
std::vector<TGroupAccess> ReadGroupAccessList(const std::vector<uint8_t>& value);
std::vector<uint8_t> GroupAccessListBytes(const std::vector<TGroupAccess>& list);

}  // namespace quillon
