/*
 * Tracks the UDP queries awaiting replies, keyed by their 16-bit id, and hands each incoming
 * datagram to the query it answers. Add takes an id, NoteSent records where the query went, Offer
 * fills the slot from the socket reader, Wait blocks until then, and Remove frees the id; Close
 * ends every wait.
 */
#include "dns/pending_queries.h"

#include <algorithm>

namespace quillon::dns {

std::optional<uint16_t> TPendingQueries::Add(std::shared_ptr<TNameServerList> servers,
                                             std::vector<uint8_t>& query) {
  std::lock_guard lock(mutex_);
  for (int step = 0; step < 0xFFFF; ++step) {
    const uint16_t id = next_id_;
    // Ids run up to 0xFFFF and wrap to 1, never 0; ids still in use are skipped, and a full table
    // gives nothing after one lap.
    next_id_ = next_id_ == 0xFFFF ? 1 : static_cast<uint16_t>(next_id_ + 1);
    if (slots_.count(id) != 0) continue;
    SetQueryId(query, id);
    slots_[id] = Slot{std::move(servers), query, {}, std::nullopt};
    return id;
  }
  return std::nullopt;
}

void TPendingQueries::NoteSent(uint16_t id, uint32_t server) {
  std::lock_guard lock(mutex_);
  const auto found = slots_.find(id);
  if (found == slots_.end()) return;
  std::vector<uint32_t>& sent_to = found->second.sent_to;
  if (std::find(sent_to.begin(), sent_to.end(), server) == sent_to.end()) {
    sent_to.push_back(server);
  }
}

bool TPendingQueries::Offer(std::span<const uint8_t> datagram, uint32_t server) {
  const std::optional<TDnsHeader> header = ReadHeader(datagram);
  if (!header) return false;
  std::lock_guard lock(mutex_);
  const auto found = slots_.find(header->id);
  if (found == slots_.end()) return false;
  Slot& slot = found->second;
  if (std::find(slot.sent_to.begin(), slot.sent_to.end(), server) == slot.sent_to.end() ||
      !AnswersQuery(datagram, slot.query)) {
    return false;
  }
  // A truncated reply is kept without parsing, as only its header matters before the TCP retry.
  if (!header->Truncated() &&
      !TDnsAnswer::Parse(std::vector<uint8_t>(datagram.begin(), datagram.end()), server)) {
    return false;
  }
  // Every valid reply promotes its server, even when another reply already filled the slot; only
  // the first is kept.
  slot.servers->NoteAnswer(server);
  if (slot.reply) return false;
  slot.reply = TUdpReply{std::vector<uint8_t>(datagram.begin(), datagram.end()), server};
  arrived_.notify_all();
  return true;
}

std::optional<TUdpReply> TPendingQueries::Wait(uint16_t id, std::chrono::milliseconds timeout,
                                               const Receiver& receive) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  const auto found = slots_.find(id);
  if (found == slots_.end()) return std::nullopt;
  Slot& slot = found->second;
  bool reading = false;
  for (;;) {
    if (closed_ || slot.reply || std::chrono::steady_clock::now() >= deadline) break;
    // The first waiter to get here becomes the socket reader; the others sleep until a reply is
    // offered or the reader steps down, then may take its place.
    if (!reading && receive && !receiving_) receiving_ = reading = true;
    if (reading) {
      lock.unlock();
      receive(deadline);
      lock.lock();
    } else {
      arrived_.wait_until(lock, deadline);
    }
  }
  if (reading) {
    // Another waiter takes the socket over.
    receiving_ = false;
    arrived_.notify_all();
  }
  // Closing discards a reply that already arrived; a copy is returned because Remove may erase the
  // slot.
  if (closed_ || !slot.reply) return std::nullopt;
  return slot.reply;
}

void TPendingQueries::Remove(uint16_t id) {
  std::lock_guard lock(mutex_);
  slots_.erase(id);
}

void TPendingQueries::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  arrived_.notify_all();
}

bool TPendingQueries::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

size_t TPendingQueries::Count() const {
  std::lock_guard lock(mutex_);
  return slots_.size();
}

}  // namespace quillon::dns
