/*
 * Tests that drive a real TDnsResolver against FakeDnsServer instances on loopback addresses. Each
 * fake server answers every query through a handler that chooses, for UDP or TCP, which replies to
 * send, with an optional delay and optionally from another address. The tests cover answers and
 * the codes for error replies, replies that must be dropped without ending the query, first-wins
 * among duplicates, late replies during later tries, repeating over TCP after truncation, server
 * choice and reordering, concurrent queries sharing one socket, and stopping. Time-outs are kept
 * short where no reply is expected, and long where a reply must be taken.
 */
#include "dns/dns_resolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "dns/tests/dns_test_messages.h"
#include "dns/tests/fake_dns_server.h"
#include "foundation/ipv4.h"

namespace quillon::dns {
namespace {

using namespace quillon::dns::testing;
using std::chrono::milliseconds;

// A second loopback address; its fake server is given the first server's port, so one resolver
// setting reaches both.
const uint32_t kServer = PackIpv4(127, 0, 0, 2);
const uint32_t kSecond = PackIpv4(127, 0, 0, 3);
// Sending to the broadcast address without permission fails at once.
const uint32_t kUnsendable = PackIpv4(255, 255, 255, 255);
// Flags of an ordinary recursive answer with no error code.
constexpr uint16_t kAnswer = kResponse | kRecursionDesired | kRecursionAvailable;

// Turns a plain reply maker into a handler that answers over UDP only; a TCP query gets no reply.
FakeHandler Replies(std::vector<FakeReply> (*make)(const std::vector<uint8_t>&)) {
  return [make](const std::vector<uint8_t>& query, Transport transport) {
    return transport == Transport::Udp ? make(query) : std::vector<FakeReply>{};
  };
}

std::vector<FakeReply> Good(const std::vector<uint8_t>& query) {
  return {{ReplyTo(query, kAnswer, {ARecord(192, 0, 2, 1)})}};
}

std::vector<FakeReply> Silent(const std::vector<uint8_t>&) {
  return {};
}

class ResolverTest : public ::testing::Test {
 protected:
  // Each test starts the resolver on local port 0.
  void SetUp() override { ASSERT_TRUE(resolver_.Start(0).started); }

  // The resolver asks servers on the fake server's port; the time-out matters only where no
  // reply is taken.
  void Use(const FakeDnsServer& server, int timeout_ms = 300, int tries = 1) {
    // The settings are the time-out per try, the number of tries and the port on which servers are
    // asked.
    resolver_.SetSettings({timeout_ms, tries, server.Port()});
  }

  static std::shared_ptr<TNameServerList> List(std::vector<uint32_t> servers) {
    return std::make_shared<TNameServerList>(std::move(servers));
  }

  // Nothing when the query has no answer or its reply has an empty answer section; otherwise the
  // first answer record's address.
  static std::optional<uint32_t> FirstAddress(const TQueryResult& result) {
    if (!result.answer || result.answer->FirstAnswer() < 0) return std::nullopt;
    return result.answer->Address(result.answer->Records()[result.answer->FirstAnswer()]);
  }

  TDnsResolver resolver_;
};

TEST_F(ResolverTest, AnswerComesBackWithTheServerThatSentIt) {
  FakeDnsServer server(kServer, 0, Replies(Good));
  Use(server, 5000);
  const TQueryResult result = resolver_.Query(List({kServer}), "host.example", kTypeA);
  ASSERT_EQ(result.code, kAnswered);
  EXPECT_EQ(FirstAddress(result), PackIpv4(192, 0, 2, 1));
  EXPECT_EQ(result.answer->Server(), kServer);
}

// The low bits of the flags carry the error code. Code 3 maps to kNoSuchNameAuthoritative when the
// authoritative bit is set, or when recursion is both desired and available; otherwise it maps to
// kNoSuchName. Code 9 has no code of its own and gives kOtherRcode. Each case uses a new server,
// so no reply leaks into the next case.
TEST_F(ResolverTest, ErrorAnswersGiveTheirCodes) {
  struct Case {
    uint16_t flags;
    int code;
  } cases[] = {
      {kAnswer | 1, kFormatError},
      {kAnswer | 2, kServerFailure},
      {kResponse | kAuthoritative | 3, kNoSuchNameAuthoritative},
      {kResponse | kRecursionDesired | kRecursionAvailable | 3, kNoSuchNameAuthoritative},
      {kResponse | kRecursionDesired | 3, kNoSuchName},
      {kResponse | 3, kNoSuchName},
      {kAnswer | 4, kNotImplemented},
      {kAnswer | 5, kRefused},
      {kAnswer | 9, kOtherRcode},
  };
  for (const Case& c : cases) {
    FakeDnsServer server(kServer, 0, [&](const std::vector<uint8_t>& query, Transport) {
      return std::vector<FakeReply>{{ReplyTo(query, c.flags)}};
    });
    Use(server, 5000);
    EXPECT_EQ(resolver_.Query(List({kServer}), "host.example", kTypeMx).code, c.code) << c.flags;
  }
}

// Each of these must be dropped without ending the query: alone it leaves the query without a
// reply, followed by the right reply it does not displace it.
TEST_F(ResolverTest, RepliesThatDoNotAnswerTheQueryAreDropped) {
  using Make = std::vector<uint8_t> (*)(const std::vector<uint8_t>&);
  struct Case {
    const char* what;
    Make make;
    // Passed as the third field of the fake reply, so the datagram comes from an address the query
    // was not sent to.
    bool from_other_address = false;
  } cases[] = {
      {"wrong id",
       [](const std::vector<uint8_t>& q) {
         std::vector<uint8_t> r = ReplyTo(q, kAnswer, {ARecord(6, 6, 6, 6)});
         // Flipping bits of the id's low byte leaves every other part of the reply correct.
         r[1] ^= 0x55;
         return r;
       }},
      {"wrong question",
       [](const std::vector<uint8_t>& q) {
         std::vector<uint8_t> other = QueryFor("other.example", kTypeA, 0);
         // The other question gets the real id, so only the question differs.
         other[0] = q[0];
         other[1] = q[1];
         return ReplyTo(other, kAnswer, {ARecord(6, 6, 6, 6)});
       }},
      {"no response bit",
       [](const std::vector<uint8_t>& q) {
         return ReplyTo(q, kRecursionDesired, {ARecord(6, 6, 6, 6)});
       }},
      {"record cut short",
       [](const std::vector<uint8_t>& q) {
         std::vector<uint8_t> r = ReplyTo(q, kAnswer, {ARecord(6, 6, 6, 6)});
         r.pop_back();
         return r;
       }},
      {"record count past the end",
       [](const std::vector<uint8_t>& q) {
         std::vector<uint8_t> r = ReplyTo(q, kAnswer, {ARecord(6, 6, 6, 6)});
         r[7] = 0xFF;
         return r;
       }},
      {"shorter than a header",
       [](const std::vector<uint8_t>& q) {
         return std::vector<uint8_t>(q.begin(), q.begin() + 11);
       }},
      {"from another address",
       [](const std::vector<uint8_t>& q) { return ReplyTo(q, kAnswer, {ARecord(6, 6, 6, 6)}); },
       true},
  };
  for (const Case& c : cases) {
    // Each bad reply is tried twice. Alone, with a 300 ms time-out, the query must end with
    // kNoAnswer. Followed 50 ms later by the good reply, with a 5000 ms time-out, the query must
    // still take the good one.
    for (const bool then_good : {false, true}) {
      FakeDnsServer server(kServer, 0, [&](const std::vector<uint8_t>& query, Transport) {
        std::vector<FakeReply> replies = {{c.make(query), 0, c.from_other_address}};
        if (then_good) replies.push_back({Good(query)[0].bytes, 50});
        return replies;
      });
      Use(server, then_good ? 5000 : 300);
      const TQueryResult result = resolver_.Query(List({kServer}), "host.example", kTypeA);
      if (then_good) {
        ASSERT_EQ(result.code, kAnswered) << c.what;
        EXPECT_EQ(FirstAddress(result), PackIpv4(192, 0, 2, 1)) << c.what;
      } else {
        EXPECT_EQ(result.code, kNoAnswer) << c.what;
      }
    }
  }
}

TEST_F(ResolverTest, FirstOfDuplicateRepliesWinsAndLaterOnesAreIgnored) {
  FakeDnsServer server(kServer, 0, [](const std::vector<uint8_t>& query, Transport) {
    return std::vector<FakeReply>{{ReplyTo(query, kAnswer, {ARecord(1, 1, 1, 1)})},
                                  {ReplyTo(query, kAnswer, {ARecord(2, 2, 2, 2)})},
                                  {ReplyTo(query, kAnswer, {ARecord(3, 3, 3, 3)}), 100}};
  });
  Use(server, 5000);
  const auto list = List({kServer});
  EXPECT_EQ(FirstAddress(resolver_.Query(list, "a.example", kTypeA)), PackIpv4(1, 1, 1, 1));
  // The duplicates of the first query arrive while the second one waits: they carry another id.
  EXPECT_EQ(FirstAddress(resolver_.Query(list, "b.example", kTypeA)), PackIpv4(1, 1, 1, 1));
}

// Only the first query is answered, and that reply comes 500 ms after it. With three tries of 300
// ms, it arrives between 300 and 600 ms, inside the second try, and must still be taken.
TEST_F(ResolverTest, LateReplyToAnEarlierTryIsTaken) {
  // The first try times out after 300 ms; its reply, 500 ms late, arrives during the second try.
  std::atomic<int> asked{0};
  FakeDnsServer server(kServer, 0, [&](const std::vector<uint8_t>& query, Transport) {
    if (asked++ > 0) return std::vector<FakeReply>{};
    return std::vector<FakeReply>{{Good(query)[0].bytes, 500}};
  });
  Use(server, 300, 3);
  const TQueryResult result = resolver_.Query(List({kServer}), "host.example", kTypeA);
  EXPECT_EQ(result.code, kAnswered);
  EXPECT_EQ(FirstAddress(result), PackIpv4(192, 0, 2, 1));
}

// The slow server answers after 400 ms, but the only try gives up at 200 ms. Its reply then comes
// while or after the next query runs, and that query, sent only to kSecond, must end with the
// quick server's address.
TEST_F(ResolverTest, ReplyAfterTheLastTryIsIgnored) {
  FakeDnsServer slow(kServer, 0, [](const std::vector<uint8_t>& query, Transport) {
    return std::vector<FakeReply>{{ReplyTo(query, kAnswer, {ARecord(6, 6, 6, 6)}), 400}};
  });
  FakeDnsServer quick(kSecond, slow.Port(), Replies(Good));
  Use(slow, 200, 1);
  EXPECT_EQ(resolver_.Query(List({kServer}), "host.example", kTypeA).code, kNoAnswer);
  resolver_.SetSettings({5000, 1, slow.Port()});
  const TQueryResult result = resolver_.Query(List({kSecond}), "host.example", kTypeA);
  EXPECT_EQ(FirstAddress(result), PackIpv4(192, 0, 2, 1));
}

// Every UDP reply carries the truncation bit, so each query must be repeated once over TCP. The
// result code then depends on the TCP outcome: a whole answer of 40 records, an error reply, a
// closed connection, a reply that does not match or does not parse, or no TCP listener at all.
TEST_F(ResolverTest, TruncatedRepliesRepeatOverTcp) {
  auto truncated = [](const std::vector<uint8_t>& query) {
    return std::vector<FakeReply>{{ReplyTo(query, kAnswer | kTruncated)}};
  };
  std::vector<RecordSpec> many;
  for (int i = 0; i < 40; ++i) many.push_back(ARecord(10, 0, 0, static_cast<uint8_t>(i)));
  struct Case {
    const char* what;
    bool tcp_listens;
    std::function<std::vector<FakeReply>(const std::vector<uint8_t>&)> over_tcp;
    int code;
  } cases[] = {
      {"whole answer", true,
       [&](const std::vector<uint8_t>& q) {
         return std::vector<FakeReply>{{ReplyTo(q, kAnswer, many)}};
       },
       kAnswered},
      {"name error without authority", true,
       [](const std::vector<uint8_t>& q) {
         return std::vector<FakeReply>{{ReplyTo(q, kAnswer | 3)}};
       },
       kNoSuchName},
      {"closed without a reply", true,
       [](const std::vector<uint8_t>&) { return std::vector<FakeReply>{}; }, kTcpReadFailed},
      {"reply to another question", true,
       [](const std::vector<uint8_t>& q) {
         std::vector<uint8_t> other = QueryFor("other.example", kTypeA, 0);
         other[0] = q[0];
         other[1] = q[1];
         return std::vector<FakeReply>{{ReplyTo(other, kAnswer, {ARecord(6, 6, 6, 6)})}};
       },
       kTcpBadReply},
      {"short reply", true,
       [](const std::vector<uint8_t>& q) {
         return std::vector<FakeReply>{{std::vector<uint8_t>(q.begin(), q.begin() + 11)}};
       },
       kTcpBadReply},
      {"malformed answer", true,
       [](const std::vector<uint8_t>& q) {
         std::vector<uint8_t> r = ReplyTo(q, kAnswer, {ARecord(6, 6, 6, 6)});
         r.pop_back();
         return std::vector<FakeReply>{{r}};
       },
       kTcpBadReply},
      {"no listener", false, nullptr, kTcpConnectFailed},
  };
  for (const Case& c : cases) {
    FakeDnsServer server(
        kServer, 0,
        [&](const std::vector<uint8_t>& query, Transport transport) {
          return transport == Transport::Udp ? truncated(query) : c.over_tcp(query);
        },
        c.tcp_listens);
    Use(server, 2000);
    const TQueryResult result = resolver_.Query(List({kServer}), "many.example", kTypeA);
    EXPECT_EQ(result.code, c.code) << c.what;
    if (c.tcp_listens) {
      EXPECT_EQ(server.Queries(Transport::Tcp), 1) << c.what;
    }
    if (c.code == kAnswered) {
      ASSERT_TRUE(result.answer);
      EXPECT_EQ(result.answer->Records().size(), 40u);
      EXPECT_EQ(result.answer->Server(), kServer);
    }
  }
}

// With both servers usable, all three tries go to the first and the second is never asked. When
// sending to the first address fails, the query goes to the second, and the answering server is
// moved to the front of the shared list.
TEST_F(ResolverTest, EveryTryGoesToTheFirstServerThatCanBeSentTo) {
  FakeDnsServer silent(kServer, 0, Replies(Silent));
  FakeDnsServer second(kSecond, silent.Port(), Replies(Good));
  Use(silent, 150, 3);
  EXPECT_EQ(resolver_.Query(List({kServer, kSecond}), "host.example", kTypeA).code, kNoAnswer);
  EXPECT_EQ(silent.Queries(Transport::Udp), 3);
  EXPECT_EQ(second.Queries(Transport::Udp), 0);

  // Sending to the first fails, so the second is asked; having answered, it comes first.
  resolver_.SetSettings({5000, 3, silent.Port()});
  const auto list = List({kUnsendable, kSecond});
  EXPECT_EQ(resolver_.Query(list, "host.example", kTypeA).code, kAnswered);
  EXPECT_EQ(list->Servers(), (std::vector<uint32_t>{kSecond, kUnsendable}));
  EXPECT_EQ(list->Promoted(), 1u);
}

// Queries in flight at once share the socket: the first one to wait reads it for all of them.
// Whichever reply comes first, the other query must still get its own: read for it by the first
// query, or by itself once the first one has its reply and leaves the socket to it.
TEST_F(ResolverTest, ConcurrentQueriesEachGetTheirReplyWhicheverEndsFirst) {
  // Both orders are run: the first query's reply comes first, then the second query's reply comes
  // first. Ending well under the 3000 ms time-out shows that neither query waited for lack of a
  // socket reader.
  struct Case {
    int first_delay_ms;
    int second_delay_ms;
  };
  for (const Case& c : {Case{100, 600}, Case{600, 100}}) {
    SCOPED_TRACE(::testing::Message() << c.first_delay_ms << " ms, " << c.second_delay_ms << " ms");
    auto delayed = [](int delay_ms) {
      return [delay_ms](const std::vector<uint8_t>& query, Transport) {
        return std::vector<FakeReply>{{Good(query)[0].bytes, delay_ms}};
      };
    };
    FakeDnsServer first_server(kServer, 0, delayed(c.first_delay_ms));
    FakeDnsServer second_server(kSecond, first_server.Port(), delayed(c.second_delay_ms));
    // Long enough that a query left without a reader would end with no answer, not pass late.
    Use(first_server, 3000, 1);
    auto ask = [&](uint32_t server) {
      return std::async(std::launch::async, [this, server] {
        return resolver_.Query(List({server}), "host.example", kTypeA).code;
      });
    };
    const auto start = std::chrono::steady_clock::now();
    auto first = ask(kServer);
    // The first query is sent, and soon waits, before the second is.
    while (first_server.Queries(Transport::Udp) == 0) std::this_thread::sleep_for(milliseconds(5));
    std::this_thread::sleep_for(milliseconds(50));
    auto second = ask(kSecond);
    EXPECT_EQ(first.get(), kAnswered);
    EXPECT_EQ(second.get(), kAnswered);
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2500));
  }
}

// The 60 s time-out would outlast the test, so only Stop can end the query; it must then end
// within 5 s with kNoAnswer and leave the resolver not running.
TEST_F(ResolverTest, StoppingEndsAWaitingQuery) {
  FakeDnsServer silent(kServer, 0, Replies(Silent));
  Use(silent, 60000, 1);
  auto pending = std::async(std::launch::async, [&] {
    return resolver_.Query(List({kServer}), "host.example", kTypeA).code;
  });
  while (silent.Queries(Transport::Udp) == 0) std::this_thread::sleep_for(milliseconds(10));
  const auto stopped = std::chrono::steady_clock::now();
  resolver_.Stop();
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(pending.get(), kNoAnswer);
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
  EXPECT_FALSE(resolver_.Running());
}

// An empty server list gives kNoServers. A single 64-character label cannot be encoded and gives
// kInvalidName. After Stop, queries end with kNoAnswer.
TEST_F(ResolverTest, QueriesThatCannotBeSentEndAtOnce) {
  EXPECT_EQ(resolver_.Query(List({}), "host.example", kTypeA).code, kNoServers);
  EXPECT_EQ(resolver_.Query(List({kServer}), std::string(64, 'x'), kTypeA).code, kInvalidName);
  resolver_.Stop();
  EXPECT_EQ(resolver_.Query(List({kServer}), "host.example", kTypeA).code, kNoAnswer);
}

// A second resolver binding the first one's port must fail, report the port as busy, and give an
// error text that starts with the given prefix (rfind at 0 checks the prefix). It must also not be
// left running.
TEST(ResolverStart, ABusyPortIsReportedAsSuch) {
  TDnsResolver first;
  const TStartStatus taken = first.Start(0);
  ASSERT_TRUE(taken.started);
  ASSERT_NE(taken.local_port, 0);
  TDnsResolver second;
  const TStartStatus busy = second.Start(taken.local_port);
  EXPECT_FALSE(busy.started);
  EXPECT_TRUE(busy.port_busy);
  EXPECT_EQ(busy.error.rfind("Can't bind UDP DNS socket to port " +
                                 std::to_string(taken.local_port) + ". ErrCode ",
                             0),
            0u)
      << busy.error;
  EXPECT_FALSE(second.Running());
}

}  // namespace
}  // namespace quillon::dns
