/*
 * Runs the two listing exchanges that fill the driver registry after logon. Both go through
 * RunList. RunList holds the channel for the whole exchange, sends one request under a fresh
 * packet id and reads the replies under that id until a packet that is not an element ends the
 * list. A parser lambda checks each element. FetchDriverList turns elements into proxy holders
 * bound to the channel. FetchDriverAssignment maps data-set types to holders it looks up in the
 * registry, where FetchDriverList put the remote ones.
 */
#include "drivers/remote_exchanges.h"

#include <memory>
#include <string>

#include "drivers/driver_guid.h"
#include "drivers/driver_hooks.h"
#include "drivers/proxy_drv_holder.h"
#include "drivers/remote_codes.h"
#include "foundation/tld_params.h"

namespace quillon {

namespace {

// Returned by either element parser when a parameter cannot be read within the packet's payload.
constexpr char kInvalidDataFormat[] = "Invalid data format";

// The request code and two failure texts of one listing exchange: `refused` for a closing code 1,
// `unexpected` for any other closing code that is neither 0 nor an element.
struct TListExchange {
  int32_t code;
  const char* refused;
  const char* unexpected;
};

constexpr TListExchange kDriverList{kReqDriverList, "Error getting driver list",
                                    "Unexpected responce code (driver list)"};
constexpr TListExchange kDriverAssignment{kReqDriverAssignment, "Error getting driver assignment",
                                          "Unexpected responce code (driver assignment)"};

// Sends a listing request and hands every element packet to `element`(buffer, payload length),
// which returns the failure text of a bad element or nothing. The first failure is reported;
// after a bad element the list is read on to its end, silently, so that none of its packets is
// left for the next request.
template <typename Element>
bool RunList(TControlChannel& channel, const TListExchange& exchange, Element&& element) {
  // Kept from the request through the closing packet, so the whole list is read as one exchange.
  TExchange lock(channel);
  const uint32_t id = channel.NextPacketId();
  if (!channel.SendRequest(id, exchange.code)) {
    ReportToErrorHook("Data sending error");
    return false;
  }
  bool failed = false;
  for (;;) {
    if (!channel.WaitReply()) {
      if (!failed) ReportToErrorHook("Waiting for data failed");
      return false;
    }
    // One lease per reply packet, ending with this loop iteration.
    TReplyLease lease(channel);
    if (channel.ReplyId() != id) {
      if (!failed) ReportToErrorHook("Packet IDs mismatch");
      return false;
    }
    const int32_t code = channel.ReplyCode();
    if (code == kRemoteElement) {
      // After a bad element the remaining elements are passed over unparsed, so the loop still
      // reaches and consumes the closing packet.
      if (failed) continue;
      TltldStream& reply = channel.ReplyBuffer();
      // Element parameters are read from the start of the payload, bounded by the reply's length.
      reply.SetPosition(0);
      const std::string error = element(reply, static_cast<int64_t>(channel.ReplyLength()));
      if (!error.empty()) {
        ReportToErrorHook(error);
        failed = true;
      }
      continue;
    }
    // The failure was already reported, so any closing code, even 0, only ends the draining.
    if (failed) return false;
    if (code == kRemoteOk) return true;
    // For example, a driver list closed with code 1 reports "Error getting driver list", and one
    // closed with code 7 reports the unexpected-code text.
    ReportToErrorHook(code == kRemoteFailed ? exchange.refused : exchange.unexpected);
    return false;
  }
}

}  // namespace

bool FetchDriverList(TDrivers& drivers, TControlChannel& channel) {
  // Each element is the remote id, the GUID and the name, in that order.
  return RunList(channel, kDriverList, [&](TltldStream& reply, int64_t limit) -> std::string {
    int32_t remote_id = 0;
    TGuid guid;
    std::string name;
    if (!ReadIntParam(reply, limit, remote_id) || !ReadGuidParam(reply, limit, guid) ||
        !ReadStrParam(reply, limit, name)) {
      return kInvalidDataFormat;
    }
    std::unique_ptr<TDrvHolder> holder =
        std::make_unique<TProxyDrvHolder>(name, guid, remote_id, channel);
    holder->Load(std::string());
    // A duplicate GUID stops the parsing of later elements, but the rest of the list is still
    // drained.
    if (!drivers.Add(holder)) {
      return "Can't add driver '" + holder->DriverName() + "'. GUID already exists";
    }
    return {};
  });
}

bool FetchDriverAssignment(TDrivers& drivers, TControlChannel& channel) {
  // Every type is cleared first, so after the list the unassigned types show up as null and can
  // get the fallback.
  for (int32_t type = 1; type <= kDataSetTypeCount; ++type) drivers.SetDriverFor(type, nullptr);
  // Looked up once. It is null when the registry has no default-driver holder, and then a listed
  // unknown GUID leaves its type null.
  TDrvHolder* fallback = drivers.Find(kDefaultDriverGuid);
  const bool ok =
      RunList(channel, kDriverAssignment, [&](TltldStream& reply, int64_t limit) -> std::string {
        int32_t type = 0;
        TGuid guid;
        if (!ReadIntParam(reply, limit, type) || !ReadGuidParam(reply, limit, guid)) {
          return kInvalidDataFormat;
        }
        TDrvHolder* holder = drivers.Find(guid);
        // A listed GUID with no registered holder takes the fallback, so a type listed with an
        // unknown GUID gets the default-driver holder.
        drivers.SetDriverFor(type, holder != nullptr ? holder : fallback);
        return {};
      });
  // On failure the types set so far keep their holders and the rest stay null.
  if (!ok) return false;
  for (int32_t type = 1; type <= kDataSetTypeCount; ++type) {
    if (drivers.DriverFor(type) == nullptr) drivers.SetDriverFor(type, fallback);
  }
  return true;
}

}  // namespace quillon
