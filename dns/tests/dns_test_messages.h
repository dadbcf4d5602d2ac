#pragma once
// Replies made by hand for the resolver's tests: a reply echoes the query's id and question and
// carries the records given, owner names pointing back at the question.

#include <cstdint>
#include <string>
#include <vector>

#include "dns/dns_message.h"

namespace quillon::dns::testing {

inline constexpr uint16_t kResponse = 0x8000;
inline constexpr uint16_t kAuthoritative = 0x0400;
inline constexpr uint16_t kTruncated = 0x0200;
inline constexpr uint16_t kRecursionDesired = 0x0100;
inline constexpr uint16_t kRecursionAvailable = 0x0080;

inline void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

struct RecordSpec {
  uint16_t type = kTypeA;
  std::vector<uint8_t> data;
};

// A reply to the query with the flags (response bit included by the caller) and records in the
// answer section. The question is copied as the query has it.
inline std::vector<uint8_t> ReplyTo(const std::vector<uint8_t>& query, uint16_t flags,
                                    const std::vector<RecordSpec>& records = {}) {
  std::vector<uint8_t> reply(query.begin(), query.begin() + 2);
  Put16(reply, flags);
  Put16(reply, 1);
  Put16(reply, static_cast<uint16_t>(records.size()));
  Put16(reply, 0);
  Put16(reply, 0);
  reply.insert(reply.end(), query.begin() + kHeaderSize, query.end());
  for (const RecordSpec& record : records) {
    reply.insert(reply.end(), {0xC0, 0x0C});
    Put16(reply, record.type);
    Put16(reply, kClassIn);
    reply.insert(reply.end(), {0, 0, 0x0E, 0x10});
    Put16(reply, static_cast<uint16_t>(record.data.size()));
    reply.insert(reply.end(), record.data.begin(), record.data.end());
  }
  return reply;
}

inline RecordSpec ARecord(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return {kTypeA, {a, b, c, d}};
}

// The query the resolver sends for the name and type, with the id.
inline std::vector<uint8_t> QueryFor(const std::string& name, uint16_t type, uint16_t id) {
  std::vector<uint8_t> query = *BuildQuery(name, type);
  SetQueryId(query, id);
  return query;
}

}  // namespace quillon::dns::testing
