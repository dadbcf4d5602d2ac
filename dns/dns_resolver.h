#pragma once
// A stub resolver: sends a query to a list of name servers over UDP, one server per try, and
// repeats it over TCP when the reply is truncated.
// One UDP socket serves every query. It is read by one of the waiting queries at a time, which
// hands each datagram to the query it answers, so a lone query reads its own reply; any number of
// threads may query at once. Stopping the resolver ends the queries in progress.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "dns/dns_message.h"
#include "dns/name_server_list.h"

namespace quillon::dns {

// The result codes of a query.
enum QueryCode : int {
  kAnswered = 0,                 // RCODE 0; the answer comes with it
  kNoAnswer = 1,                 // no reply over UDP in any try, or the resolver is not running
  kFormatError = 2,              // RCODE 1
  kServerFailure = 3,            // RCODE 2
  kNoSuchNameAuthoritative = 4,  // RCODE 3 from an authoritative answer (or, over UDP, one with
                                 // recursion both desired and available)
  kNoSuchName = 5,               // RCODE 3 otherwise
  kNotImplemented = 6,           // RCODE 4
  kRefused = 7,                  // RCODE 5
  kOtherRcode = 8,               // any other RCODE
  kInvalidName = 9,              // a label over 63 characters or a name over 255 bytes
  kNoFreeId = 10,                // every query id is in use
  kNoServers = 11,               // the server list is empty
  kTcpConnectFailed = 12,        // no server could be connected over TCP
  kTcpReadFailed = 13,           // reading the TCP reply failed
  kTcpWriteFailed = 14,          // writing the TCP query failed
  kTcpBadReply = 15,             // every TCP reply was short, malformed or for another question
  kNotReached = 16,
};

struct TQueryResult {
  int code = kNotReached;
  std::shared_ptr<const TDnsAnswer> answer;  // for kAnswered only
};

// The defaults are the server's own (the options UDP_DNS_Timeout and UDP_DNS_MaxTries).
struct TResolverSettings {
  int timeout_ms = 30000;
  int tries = 3;
  // Where the servers listen, for UDP and TCP alike.
  uint16_t server_port = 53;
};

// The server's default for the local UDP port (the option UDP_DNS_Port).
inline constexpr uint16_t kDefaultLocalPort = 12000;

struct TStartStatus {
  bool started = false;
  // The port was taken by another socket.
  bool port_busy = false;
  // The port bound; 0 when not started.
  uint16_t local_port = 0;
  // What failed, as also written to the error log; empty when started.
  std::string error;
};

class TDnsResolver {
 public:
  TDnsResolver();
  ~TDnsResolver();
  TDnsResolver(const TDnsResolver&) = delete;
  TDnsResolver& operator=(const TDnsResolver&) = delete;

  // Binds a UDP socket to the port (0: one the system chooses) on every local address. A failure is
  // written to the error log and returned, never raised. Stops a resolver that runs already first.
  TStartStatus Start(uint16_t local_port);
  // Ends the queries in progress (UDP ones with kNoAnswer, TCP ones with the failure of the step
  // they were in); the socket closes when the last of them has ended. Does nothing when not
  // running.
  void Stop();
  bool Running() const;

  // Read at the start of each query.
  void SetSettings(const TResolverSettings& settings);
  TResolverSettings Settings() const;

  // Asks the servers, in the list's order, for the records of the type for the name.
  TQueryResult Query(const std::shared_ptr<TNameServerList>& servers, std::string_view name,
                     uint16_t type);

 private:
  struct Engine;
  std::shared_ptr<Engine> Current() const;
  TQueryResult QueryOverTcp(const std::shared_ptr<TNameServerList>& servers,
                            const std::vector<uint8_t>& query, const TResolverSettings& settings,
                            const std::shared_ptr<Engine>& engine);

  mutable std::mutex mutex_;
  std::shared_ptr<Engine> engine_;
  TResolverSettings settings_;
};

}  // namespace quillon::dns
