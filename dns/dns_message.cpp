/*
 * Builds DNS queries and parses replies in wire format. DecodeName follows compression pointers
 * within strict bounds and underlies ReadName, the question comparison in AnswersQuery and Parse.
 * Parse checks every record of a reply once and stores only offsets into the datagram it takes
 * over. The TDnsAnswer accessors later decode A and MX data on demand from those offsets.
 */
#include "dns/dns_message.h"

#include "foundation/ascii_text.h"
#include "foundation/ipv4.h"

namespace quillon::dns {
namespace {

uint16_t LoadBe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t LoadBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void AppendBe16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// The name at offset in its uncompressed wire form (length-prefixed labels, no final zero), and
// in *end the offset past it where it starts. Each pointer must lead before every byte of the
// name read so far, so the walk always ends; the pointer count and the 255-byte limit bound it
// further.
std::optional<std::string> DecodeName(std::span<const uint8_t> message, size_t offset,
                                      size_t* end) {
  std::string wire;
  size_t position = offset;
  size_t lowest = offset;
  size_t after = 0;
  int pointers = 0;
  for (;;) {
    // Reaching the end before the terminating zero label makes the name malformed.
    if (position >= message.size()) return std::nullopt;
    const uint8_t length = message[position];
    // Both top bits set mark a compression pointer: 14 bits of offset, so C0 0C points to offset
    // 12.
    if ((length & 0xC0) == 0xC0) {
      if (position + 1 >= message.size()) return std::nullopt;
      const size_t target = static_cast<size_t>(length & 0x3F) << 8 | message[position + 1];
      // Since lowest only decreases, requiring target < lowest rules out self and forward pointers
      // and therefore any loop.
      if (target >= lowest || ++pointers > kMaxNamePointers) return std::nullopt;
      // Only the first pointer fixes where the name ends in the message; later jumps never move
      // it.
      if (after == 0) after = position + 2;
      position = lowest = target;
      continue;
    }
    // The two remaining prefixes, 01 and 10, are not plain lengths and are refused.
    if ((length & 0xC0) != 0) return std::nullopt;
    if (length == 0) {
      if (after == 0) after = position + 1;
      break;
    }
    if (position + 1 + length > message.size()) return std::nullopt;
    // The final zero byte counts towards the limit too.
    if (wire.size() + 1 + length + 1 > kMaxNameLength) return std::nullopt;
    // The length byte is copied along with the label, which gives ReadName the prefixes it walks.
    wire.append(reinterpret_cast<const char*>(&message[position]), 1 + length);
    position += 1 + length;
  }
  if (end) *end = after;
  return wire;
}

struct Question {
  std::string name;
  uint16_t type = 0;
  uint16_t klass = 0;
};

std::optional<Question> FirstQuestion(std::span<const uint8_t> message) {
  size_t end = 0;
  std::optional<std::string> name = DecodeName(message, kHeaderSize, &end);
  // The question's type and class are the four bytes after its name.
  if (!name || end + 4 > message.size()) return std::nullopt;
  return Question{std::move(*name), LoadBe16(&message[end]), LoadBe16(&message[end + 2])};
}

}  // namespace

std::optional<TDnsHeader> ReadHeader(std::span<const uint8_t> message) {
  if (message.size() < kHeaderSize) return std::nullopt;
  const uint8_t* p = message.data();
  return TDnsHeader{LoadBe16(p),     LoadBe16(p + 2), LoadBe16(p + 4),
                    LoadBe16(p + 6), LoadBe16(p + 8), LoadBe16(p + 10)};
}

std::optional<std::vector<uint8_t>> EncodeName(std::string_view name) {
  std::vector<uint8_t> wire;
  // Empty labels from leading, trailing or doubled dots are skipped, so "mx.example." and
  // "mx.example" encode alike, and an empty name becomes the single zero byte.
  while (!name.empty()) {
    const size_t stop = name.find('.');
    const std::string_view label = name.substr(0, stop);
    name.remove_prefix(stop == std::string_view::npos ? name.size() : stop + 1);
    if (label.empty()) continue;
    if (label.size() > kMaxLabelLength) return std::nullopt;
    wire.push_back(static_cast<uint8_t>(label.size()));
    wire.insert(wire.end(), label.begin(), label.end());
  }
  wire.push_back(0);
  // The limit includes the final zero byte.
  if (wire.size() > kMaxNameLength) return std::nullopt;
  return wire;
}

std::optional<std::vector<uint8_t>> BuildQuery(std::string_view name, uint16_t type) {
  std::optional<std::vector<uint8_t>> encoded = EncodeName(name);
  if (!encoded) return std::nullopt;
  // Id 0 until SetQueryId, flags with only the recursion-desired bit, one question and no other
  // records.
  std::vector<uint8_t> message = {0, 0, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
  message.insert(message.end(), encoded->begin(), encoded->end());
  AppendBe16(message, type);
  AppendBe16(message, kClassIn);
  return message;
}

void SetQueryId(std::vector<uint8_t>& message, uint16_t id) {
  // A message too short to hold an id is left unchanged.
  if (message.size() < 2) return;
  message[0] = static_cast<uint8_t>(id >> 8);
  message[1] = static_cast<uint8_t>(id);
}

std::optional<std::string> ReadName(std::span<const uint8_t> message, size_t offset, size_t* end) {
  std::optional<std::string> wire = DecodeName(message, offset, end);
  if (!wire) return std::nullopt;
  std::string dotted;
  // Each step skips a length byte and its label; DecodeName drops the zero byte, so the root name
  // yields an empty string.
  for (size_t i = 0; i < wire->size(); i += 1 + static_cast<uint8_t>((*wire)[i])) {
    if (!dotted.empty()) dotted += '.';
    dotted.append(*wire, i + 1, static_cast<uint8_t>((*wire)[i]));
  }
  return dotted;
}

bool AnswersQuery(std::span<const uint8_t> reply, std::span<const uint8_t> query) {
  const std::optional<TDnsHeader> got = ReadHeader(reply);
  const std::optional<TDnsHeader> sent = ReadHeader(query);
  if (!got || !sent || got->id != sent->id || !got->Response()) return false;
  // A reply without a question has nothing to compare, so it counts only as an error reply with a
  // nonzero rcode.
  if (got->qdcount == 0) return got->Rcode() != 0;
  const std::optional<Question> asked = FirstQuestion(query);
  const std::optional<Question> answered = FirstQuestion(reply);
  // The names are compared without regard to case.
  return asked && answered && EqualsNoCase(asked->name, answered->name) &&
         asked->type == answered->type && asked->klass == answered->klass;
}

std::shared_ptr<const TDnsAnswer> TDnsAnswer::Parse(std::vector<uint8_t> datagram,
                                                    uint32_t server) {
  // Offsets into the datagram are kept in 16 bits; no message over TCP can be longer.
  if (datagram.size() > 0xFFFF) return nullptr;
  const std::optional<TDnsHeader> header = ReadHeader(datagram);
  if (!header) return nullptr;
  std::shared_ptr<TDnsAnswer> answer(new TDnsAnswer);
  size_t position = kHeaderSize;
  // Questions are skipped, but their bounds are still checked.
  for (int i = 0; i < header->qdcount; ++i) {
    if (!DecodeName(datagram, position, &position) || position + 4 > datagram.size()) {
      return nullptr;
    }
    position += 4;
  }
  const int counts[3] = {header->ancount, header->nscount, header->arcount};
  int* firsts[3] = {&answer->first_answer_, &answer->first_authority_, &answer->first_additional_};
  for (int section = 0; section < 3; ++section) {
    // A section's first index is set only when that section has records.
    if (counts[section] > 0) *firsts[section] = static_cast<int>(answer->records_.size());
    for (int i = 0; i < counts[section]; ++i) {
      TDnsRecord record;
      // The size check at the top guarantees this offset fits in 16 bits.
      record.name_offset = static_cast<uint16_t>(position);
      if (!DecodeName(datagram, position, &position) || position + 10 > datagram.size()) {
        return nullptr;
      }
      const uint8_t* fixed = &datagram[position];
      record.type = LoadBe16(fixed);
      record.klass = LoadBe16(fixed + 2);
      record.ttl = LoadBe32(fixed + 4);
      record.data_length = LoadBe16(fixed + 8);
      position += 10;
      // Record data that runs past the datagram makes the whole message fail.
      if (position + record.data_length > datagram.size()) return nullptr;
      record.data_offset = static_cast<uint16_t>(position);
      position += record.data_length;
      answer->records_.push_back(record);
    }
  }
  // The datagram is moved in only after every record has parsed, so a failure never returns a
  // partial answer.
  answer->datagram_ = std::move(datagram);
  answer->server_ = server;
  answer->header_ = *header;
  return answer;
}

std::optional<uint32_t> TDnsAnswer::Address(const TDnsRecord& record) const {
  // Only class IN records of type A with exactly four data bytes carry an address.
  if (record.type != kTypeA || record.klass != kClassIn || record.data_length != 4) {
    return std::nullopt;
  }
  return LoadIpv4(&datagram_[record.data_offset]);
}

std::optional<TMailExchanger> TDnsAnswer::MailExchanger(const TDnsRecord& record) const {
  // At least a 16-bit preference and a one-byte root name.
  if (record.type != kTypeMx || record.data_length < 3) return std::nullopt;
  // The host must end inside the record's data; names it points to may lie anywhere before.
  const std::span<const uint8_t> upto(datagram_.data(),
                                      size_t(record.data_offset) + record.data_length);
  size_t end = 0;
  std::optional<std::string> host = ReadName(upto, record.data_offset + 2, &end);
  if (!host) return std::nullopt;
  // The preference is the first two data bytes, in network order.
  return TMailExchanger{LoadBe16(&datagram_[record.data_offset]), std::move(*host)};
}

}  // namespace quillon::dns
