#pragma once
// An ordered list of name servers shared by the queries made with it. Servers that have answered
// move to the front, in the order of their first answers, so later queries ask them first.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quillon::dns {

class TNameServerList {
 public:
  // Addresses in the form of foundation/ipv4.h.
  explicit TNameServerList(std::vector<uint32_t> servers) : servers_(std::move(servers)) {}

  // The servers in their current order.
  std::vector<uint32_t> Servers() const;
  bool Contains(uint32_t server) const;
  // The number of servers at the front that have answered.
  size_t Promoted() const;
  // The server answered: if it has not answered before it moves to the place after those that
  // have. Nothing happens for an address not in the list.
  void NoteAnswer(uint32_t server);

 private:
  mutable std::mutex mutex_;
  std::vector<uint32_t> servers_;
  size_t promoted_ = 0;
};

}  // namespace quillon::dns
