#pragma once
// The queries waiting for a UDP reply, by id. Whoever reads the socket offers each datagram; a
// query takes the first one that comes from a server it was sent to and answers its question,
// and every other datagram is dropped, so a stray, forged or late reply can neither end a query
// nor displace the right answer.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "dns/dns_message.h"
#include "dns/name_server_list.h"

namespace quillon::dns {

struct TUdpReply {
  std::vector<uint8_t> datagram;
  uint32_t server = 0;
};

class TPendingQueries {
 public:
  // Registers a query under the next free id (counting up from 1, 0 never used, wrapping after
  // 65535 and skipping ids in use) and writes the id into it. Nothing when every id is in use.
  std::optional<uint16_t> Add(std::shared_ptr<TNameServerList> servers,
                              std::vector<uint8_t>& query);
  // The query is about to be sent to the server; only servers it was sent to may answer it.
  void NoteSent(uint16_t id, uint32_t server);
  // A datagram from a server. Taken by the pending query with its id when the query was sent to
  // that server and the datagram answers its question; a reply with the truncation bit is taken
  // as it is (the query repeats over TCP), any other must parse whole. A server in the query's
  // list that answers moves to the front of it. True when a query took the datagram.
  bool Offer(std::span<const uint8_t> datagram, uint32_t server);
  // Reads the socket until the deadline at most and offers what comes; returns sooner once it
  // has offered something or the resolver stops.
  using Receiver = std::function<void(std::chrono::steady_clock::time_point deadline)>;
  // Waits up to the time-out for the query's reply. Nothing on time-out or once closed.
  // With a receiver, the waiting thread reads the socket itself while no other waiter does, so a
  // lone query gets its reply without a hand-over between threads; when it has its reply it
  // leaves the reading to another waiter.
  std::optional<TUdpReply> Wait(uint16_t id, std::chrono::milliseconds timeout,
                                const Receiver& receive = {});
  void Remove(uint16_t id);
  // Wakes every waiting query; from now on waits end at once without a reply.
  void Close();
  bool Closed() const;
  size_t Count() const;

 private:
  struct Slot {
    std::shared_ptr<TNameServerList> servers;
    std::vector<uint8_t> query;
    std::vector<uint32_t> sent_to;
    std::optional<TUdpReply> reply;
  };

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<uint16_t, Slot> slots_;
  uint16_t next_id_ = 1;
  bool closed_ = false;
  // A waiter reads the socket.
  bool receiving_ = false;
};

}  // namespace quillon::dns
