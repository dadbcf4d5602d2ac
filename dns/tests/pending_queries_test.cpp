/*
 * Tests the table of outstanding queries and the name server list. Add gives out an id and writes
 * it into the query, and Remove frees it. Offer accepts a reply by its id, but only the first one
 * and only from a server noted as asked. Wait returns the accepted reply, or nothing after its
 * timeout or once Close is called. The list moves servers forward as they first answer.
 */
#include "dns/pending_queries.h"

#include <gtest/gtest.h>

#include <chrono>

#include "dns/tests/dns_test_messages.h"
#include "foundation/ipv4.h"

namespace quillon::dns {
namespace {

using namespace quillon::dns::testing;
using std::chrono::milliseconds;

const uint32_t kFirst = PackIpv4(10, 0, 0, 1);
const uint32_t kSecond = PackIpv4(10, 0, 0, 2);
const uint32_t kThird = PackIpv4(10, 0, 0, 3);

std::shared_ptr<TNameServerList> List(std::vector<uint32_t> servers) {
  return std::make_shared<TNameServerList>(std::move(servers));
}

// Ids start at 1 and run to 65535, then wrap past 0 back to 1. Because 2 and 3 are still pending,
// the next one after 1 is 4, which leaves 1, 2, 3 and 4 pending.
TEST(PendingQueries, IdsCountUpFromOneWrapAndSkipThoseStillPending) {
  TPendingQueries pending;
  std::vector<uint8_t> query = QueryFor("a.example", kTypeA, 0);
  const auto list = List({kFirst});
  // 65535 allocations; ids 2 and 3 stay pending, every other one ends at once.
  for (uint32_t expected = 1; expected <= 0xFFFF; ++expected) {
    const std::optional<uint16_t> id = pending.Add(list, query);
    ASSERT_EQ(id, expected);
    // Add writes the chosen id into the query buffer itself.
    EXPECT_EQ(ReadHeader(query)->id, expected);
    if (expected != 2 && expected != 3) pending.Remove(*id);
  }
  EXPECT_EQ(pending.Add(list, query), 1);
  EXPECT_EQ(pending.Add(list, query), 4);
  EXPECT_EQ(pending.Count(), 4u);
}

// Only 65535 ids exist, because 0 is never given. Once all are pending Add gives nothing, and
// freeing 300 makes 300 the next id.
TEST(PendingQueries, NoIdIsGivenWhenEveryOneIsInUse) {
  TPendingQueries pending;
  std::vector<uint8_t> query = QueryFor("a.example", kTypeA, 0);
  const auto list = List({kFirst});
  for (int i = 0; i < 0xFFFF; ++i) ASSERT_TRUE(pending.Add(list, query));
  EXPECT_FALSE(pending.Add(list, query));
  pending.Remove(300);
  EXPECT_EQ(pending.Add(list, query), 300);
}

TEST(PendingQueries, OnlyAServerAskedCanAnswerAndTheFirstAnswerStays) {
  TPendingQueries pending;
  std::vector<uint8_t> query = QueryFor("a.example", kTypeA, 0);
  const auto list = List({kFirst, kSecond});
  const uint16_t id = *pending.Add(list, query);
  const std::vector<uint8_t> first = ReplyTo(query, kResponse, {ARecord(1, 1, 1, 1)});
  const std::vector<uint8_t> second = ReplyTo(query, kResponse, {ARecord(2, 2, 2, 2)});

  // Only servers noted here count as asked; being on the list is not enough.
  pending.NoteSent(id, kFirst);
  EXPECT_FALSE(pending.Offer(first, kSecond));  // in the list, but not asked
  EXPECT_FALSE(pending.Offer(first, kThird));   // not in the list
  // Nothing has been accepted yet, so the wait runs out after 1 ms.
  EXPECT_FALSE(pending.Wait(id, milliseconds(1)));
  EXPECT_TRUE(pending.Offer(first, kFirst));
  EXPECT_FALSE(pending.Offer(second, kFirst));
  const std::optional<TUdpReply> reply = pending.Wait(id, milliseconds(1));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->datagram, first);
  EXPECT_EQ(reply->server, kFirst);

  // After Remove, the id no longer matches, so even a reply from the asked server is refused.
  pending.Remove(id);
  EXPECT_FALSE(pending.Offer(first, kFirst));
}

TEST(PendingQueries, ClosingEndsEveryWait) {
  TPendingQueries pending;
  std::vector<uint8_t> query = QueryFor("a.example", kTypeA, 0);
  const uint16_t id = *pending.Add(List({kFirst}), query);
  pending.Close();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(pending.Wait(id, std::chrono::seconds(30)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Each server that answers for the first time moves ahead of every server that has not yet
// answered, kThird before kSecond. A repeat answer or an unknown server changes nothing, and
// Promoted counts the two that moved.
TEST(NameServerList, ServersMoveToTheFrontInTheOrderOfTheirFirstAnswers) {
  const uint32_t kFourth = PackIpv4(10, 0, 0, 4);
  TNameServerList list({kFirst, kSecond, kThird, kFourth});
  list.NoteAnswer(kThird);
  list.NoteAnswer(kSecond);
  list.NoteAnswer(kThird);                 // answered before: stays
  list.NoteAnswer(PackIpv4(10, 9, 9, 9));  // not in the list
  EXPECT_EQ(list.Servers(), (std::vector<uint32_t>{kThird, kSecond, kFirst, kFourth}));
  EXPECT_EQ(list.Promoted(), 2u);
}

}  // namespace
}  // namespace quillon::dns
