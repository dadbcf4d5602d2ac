#pragma once
// DNS messages (RFC 1035): the query a resolver sends and the reply it gets back. Every read of a
// reply is bounded by the datagram: names are read label by label with compression pointers
// followed only to earlier offsets, and each record's data is skipped by its length, so that no
// reply, however it is made, leads a reader outside its bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::dns {

inline constexpr uint16_t kTypeA = 1;
inline constexpr uint16_t kTypeMx = 15;
inline constexpr uint16_t kClassIn = 1;
inline constexpr size_t kHeaderSize = 12;
// The largest query sent, and the largest reply received, over UDP.
inline constexpr size_t kMaxUdpMessage = 512;
inline constexpr size_t kMaxNameLength = 255;
inline constexpr size_t kMaxLabelLength = 63;
// The most compression pointers one name may pass through.
inline constexpr int kMaxNamePointers = 16;

struct TDnsHeader {
  uint16_t id = 0;
  uint16_t flags = 0;
  uint16_t qdcount = 0;
  uint16_t ancount = 0;
  uint16_t nscount = 0;
  uint16_t arcount = 0;

  bool Response() const { return (flags & 0x8000) != 0; }
  bool Authoritative() const { return (flags & 0x0400) != 0; }
  bool Truncated() const { return (flags & 0x0200) != 0; }
  bool RecursionDesired() const { return (flags & 0x0100) != 0; }
  bool RecursionAvailable() const { return (flags & 0x0080) != 0; }
  int Rcode() const { return flags & 0x000F; }
};

// The header of a message of at least 12 bytes, fields in host order.
std::optional<TDnsHeader> ReadHeader(std::span<const uint8_t> message);

// The wire form of a dotted name: empty labels (from doubled, leading or trailing full stops)
// are skipped, each other label is its length and its characters, a zero byte ends the name.
// Nothing for a label over 63 characters or a name whose wire form exceeds 255 bytes.
std::optional<std::vector<uint8_t>> EncodeName(std::string_view name);

// A query with recursion desired for the name, type and class IN; its id is 0 until SetQueryId.
// Nothing when the name cannot be encoded.
std::optional<std::vector<uint8_t>> BuildQuery(std::string_view name, uint16_t type);
void SetQueryId(std::vector<uint8_t>& message, uint16_t id);

// The name at offset as dotted labels ("" for the root), following compression pointers to
// earlier offsets only and at most kMaxNamePointers of them. When end is given it receives the
// offset just past the name where it starts (past the first pointer when there is one). Nothing
// when a label or pointer runs past the message, a pointer does not lead backwards, a label
// length has the reserved form 01 or 10 in its top bits, or the name grows over 255 bytes.
std::optional<std::string> ReadName(std::span<const uint8_t> message, size_t offset,
                                    size_t* end = nullptr);

// Whether reply answers query: the same id, the response bit, and the same question (name
// compared without regard to ASCII case, type and class). A reply without a question section
// counts only when it reports an error (non-zero RCODE), as servers leave the question out of
// some error answers.
bool AnswersQuery(std::span<const uint8_t> reply, std::span<const uint8_t> query);

// One resource record of a reply: where its owner name and data lie, and its fixed fields in
// host order.
struct TDnsRecord {
  uint16_t name_offset = 0;
  uint16_t data_offset = 0;
  uint16_t type = 0;
  uint16_t klass = 0;
  uint32_t ttl = 0;
  uint16_t data_length = 0;
};

struct TMailExchanger {
  uint16_t preference = 0;
  std::string host;
};

// A parsed reply, kept whole together with the address of the server that sent it. Shared
// read-only between whoever holds it.
class TDnsAnswer {
 public:
  // Nothing when the header, a question, a record's fixed fields or its data run past the
  // datagram, or a name in them is malformed (see ReadName). Bytes after the last record are
  // allowed.
  static std::shared_ptr<const TDnsAnswer> Parse(std::vector<uint8_t> datagram, uint32_t server);

  const std::vector<uint8_t>& Datagram() const { return datagram_; }
  // The server's IPv4 address in the form of foundation/ipv4.h.
  uint32_t Server() const { return server_; }
  const TDnsHeader& Header() const { return header_; }
  // The records of the answer, authority and additional sections, in that order.
  const std::vector<TDnsRecord>& Records() const { return records_; }
  // Index in Records() of the first record of each section; -1 for an empty section.
  int FirstAnswer() const { return first_answer_; }
  int FirstAuthority() const { return first_authority_; }
  int FirstAdditional() const { return first_additional_; }

  std::optional<std::string> Name(size_t offset) const { return ReadName(datagram_, offset); }
  // The address of an A record of class IN with four bytes of data.
  std::optional<uint32_t> Address(const TDnsRecord& record) const;
  // The preference and host of an MX record whose host lies inside its data.
  std::optional<TMailExchanger> MailExchanger(const TDnsRecord& record) const;

 private:
  TDnsAnswer() = default;

  std::vector<uint8_t> datagram_;
  uint32_t server_ = 0;
  TDnsHeader header_;
  std::vector<TDnsRecord> records_;
  int first_answer_ = -1;
  int first_authority_ = -1;
  int first_additional_ = -1;
};

}  // namespace quillon::dns
