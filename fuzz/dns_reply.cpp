// Feeds arbitrary bytes to the resolver as a reply: the whole-reply parser, the name reader at
// every offset, the check that a reply answers a query, and the pending queries that take or
// drop a datagram. Whatever they accept must lie inside the bytes: records whose data runs past
// the end, names longer than DNS allows, or a datagram taken that does not answer its query are
// findings, as is any read outside the input.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dns/dns_message.h"
#include "dns/pending_queries.h"
#include "foundation/ascii_text.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace quillon;
using namespace quillon::dns;
using quillon::testing::Check;

// Names read back are dotted: at most 253 characters for the 255 bytes of their wire form.
constexpr size_t kMaxDottedName = kMaxNameLength - 2;

void CheckAnswer(const TDnsAnswer& answer, size_t size) {
  const TDnsHeader& header = answer.Header();
  const std::vector<TDnsRecord>& records = answer.Records();
  Check(records.size() == size_t(header.ancount) + header.nscount + header.arcount);
  const int counts[3] = {header.ancount, header.nscount, header.arcount};
  const int firsts[3] = {answer.FirstAnswer(), answer.FirstAuthority(), answer.FirstAdditional()};
  int next = 0;
  for (int section = 0; section < 3; ++section) {
    Check(counts[section] == 0 ? firsts[section] == -1 : firsts[section] == next);
    next += counts[section];
  }
  size_t previous_end = kHeaderSize;
  for (const TDnsRecord& record : records) {
    Check(record.name_offset >= previous_end);
    Check(record.name_offset < record.data_offset);
    Check(size_t(record.data_offset) + record.data_length <= size);
    previous_end = size_t(record.data_offset) + record.data_length;
    const std::optional<std::string> owner = answer.Name(record.name_offset);
    Check(owner.has_value());
    Check(owner->size() <= kMaxDottedName);
    if (const std::optional<TMailExchanger> mx = answer.MailExchanger(record)) {
      Check(mx->host.size() <= kMaxDottedName);
    }
    (void)answer.Address(record);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);

  if (std::shared_ptr<const TDnsAnswer> answer = TDnsAnswer::Parse(bytes, 1)) {
    Check(answer->Datagram() == bytes);
    CheckAnswer(*answer, size);
  }

  for (size_t offset = 0; offset < size && offset < 600; ++offset) {
    size_t end = 0;
    if (const std::optional<std::string> name = ReadName(bytes, offset, &end)) {
      Check(name->size() <= kMaxDottedName);
      Check(end > offset && end <= size);
    }
  }

  // The reply against the query it claims to answer, rebuilt from its own question, and against
  // a fixed one.
  const std::optional<TDnsHeader> header = ReadHeader(bytes);
  if (!header) return 0;
  size_t end = 0;
  const std::optional<std::string> asked = ReadName(bytes, kHeaderSize, &end);
  std::vector<std::vector<uint8_t>> queries = {*BuildQuery("mail.example", kTypeMx)};
  if (asked && end + 4 <= size) {
    if (std::optional<std::vector<uint8_t>> query =
            BuildQuery(*asked, uint16_t(bytes[end] << 8 | bytes[end + 1]))) {
      queries.push_back(std::move(*query));
    }
  }
  for (std::vector<uint8_t>& query : queries) {
    SetQueryId(query, header->id);
    const bool answers = AnswersQuery(bytes, query);
    if (answers) Check(header->Response());

    TPendingQueries pending;
    const auto servers = std::make_shared<TNameServerList>(std::vector<uint32_t>{7});
    const std::optional<uint16_t> id = pending.Add(servers, query);
    Check(id.has_value());
    std::vector<uint8_t> offered = bytes;
    SetQueryId(offered, *id);
    pending.NoteSent(*id, 7);
    if (pending.Offer(offered, 7)) {
      Check(AnswersQuery(offered, query));
      Check(header->Truncated() || TDnsAnswer::Parse(offered, 7) != nullptr);
      Check(servers->Promoted() == 1);
    }
  }
  return 0;
}
