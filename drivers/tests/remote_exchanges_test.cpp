/*
 * Tests FetchDriverList and FetchDriverAssignment over a scripted channel, where each function
 * sends one request and reads list elements until a kRemoteOk reply. Each driver list element,
 * holding an id, a 16-byte GUID and a name, becomes a loaded TProxyDrvHolder on the same channel.
 * Each assignment element, holding a type and a GUID, selects the holder for that type; types that
 * are not listed, or whose GUID matches no holder, get the default driver's holder when one
 * exists. In every failure case exactly one error text is reported, the function returns false,
 * and the rest of the list is still read so that no packet is left pending.
 */
#include "drivers/remote_exchanges.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/driver_guid.h"
#include "drivers/proxy_drv_holder.h"
#include "drivers/remote_codes.h"
#include "testsupport/fake_driver_control.h"
#include "testsupport/scripted_channel.h"

namespace quillon {
namespace {

using testing::BuildPayload;
using testing::HookCapture;
using testing::TBytes;
using testing::TScriptedChannel;
using testing::TSentPacket;

const TGuid kGuidA{{0x10, 1}};
const TGuid kGuidB{{0x20, 2}};
// Never added as a holder, so elements naming it match nothing.
const TGuid kUnknown{{0x30, 3}};

// Parameter order of a driver list element: the integer id, the 16 GUID bytes as a blob, then the
// name.
TBytes DriverElement(int32_t id, const TGuid& guid, const std::string& name) {
  return BuildPayload([&](TltldStream& s) {
    WriteIntParam(s, id);
    WriteBlobParam(s, guid.bytes.data(), 16);
    WriteParams(s, name);
  });
}

// An assignment element holds the data type, then the 16 GUID bytes.
TBytes AssignElement(int32_t type, const TGuid& guid) {
  return BuildPayload([&](TltldStream& s) {
    WriteIntParam(s, type);
    WriteBlobParam(s, guid.bytes.data(), 16);
  });
}

class RemoteExchangesTest : public ::testing::Test {
 protected:
  // Answers the request with the elements and a closing code 0 packet.
  void Answer(int32_t code, std::vector<TBytes> elements) {
    channel_.on_request = [this, code, elements](const TSentPacket& packet) {
      // Only requests with the expected code are answered; both fetch requests must carry an empty
      // payload.
      if (packet.code != code) return;
      EXPECT_TRUE(packet.payload.empty());
      for (const TBytes& element : elements) channel_.Reply(packet.id, kRemoteElement, element);
      channel_.Reply(packet.id, kRemoteOk);
    };
  }
  // Each holder is named "D" followed by its id and uses the fixture's channel; the add must
  // succeed, so GUIDs in one test must differ.
  void AddHolder(const TGuid& guid, int32_t id) {
    std::unique_ptr<TDrvHolder> holder =
        std::make_unique<TProxyDrvHolder>("D" + std::to_string(id), guid, id, channel_);
    ASSERT_TRUE(drivers_.Add(holder));
  }
  void TearDown() override {
    EXPECT_EQ(channel_.misuse, 0);
    EXPECT_EQ(channel_.delivered, channel_.released);
    // Every packet of a list was read, whatever became of it.
    EXPECT_EQ(channel_.Pending(), 0u);
  }

  TScriptedChannel channel_;
  HookCapture hooks_;
  TDrivers drivers_;
};

TEST_F(RemoteExchangesTest, TheDriverListAddsOneLoadedRemoteHolderPerElement) {
  // The elements come out of id order; each holder is later found by GUID, so the order of the
  // list does not matter.
  Answer(kReqDriverList, {DriverElement(3, kGuidB, "Second"), DriverElement(1, kGuidA, "First"),
                          DriverElement(2, kDefaultDriverGuid, "Main")});
  ASSERT_TRUE(FetchDriverList(drivers_, channel_));
  ASSERT_EQ(drivers_.Count(), 3);
  struct Expected {
    TGuid guid;
    int32_t id;
    const char* name;
  };
  for (const Expected& e : {Expected{kGuidA, 1, "First"}, Expected{kGuidB, 3, "Second"},
                            Expected{kDefaultDriverGuid, 2, "Main"}}) {
    const auto* holder = dynamic_cast<TProxyDrvHolder*>(drivers_.Find(e.guid));
    ASSERT_NE(holder, nullptr) << e.name;
    EXPECT_EQ(holder->RemoteId(), e.id);
    EXPECT_EQ(holder->DriverName(), e.name);
    EXPECT_TRUE(holder->Loaded());
    // Each holder uses the channel the list came over.
    EXPECT_EQ(&holder->Channel(), &channel_);
  }
  EXPECT_TRUE(HookCapture::Errors().empty());
}

TEST_F(RemoteExchangesTest, TheAssignmentPutsTheListedHolderOrTheDefaultOneOnEveryType) {
  AddHolder(kGuidA, 1);
  AddHolder(kDefaultDriverGuid, 2);
  AddHolder(kGuidB, 3);
  TDrvHolder* a = drivers_.Find(kGuidA);
  TDrvHolder* b = drivers_.Find(kGuidB);
  TDrvHolder* main = drivers_.Find(kDefaultDriverGuid);
  // Left over from an earlier assignment: cleared first.
  drivers_.SetDriverFor(kGroups, b);
  // kUsers is listed twice and the later GUID wins. kSchedules names an unknown GUID and falls
  // back to the default holder. Types 40 and 0 are listed too, and no error is reported for them.
  Answer(kReqDriverAssignment, {AssignElement(kDomains, kGuidA), AssignElement(kUsers, kGuidB),
                                AssignElement(kUsers, kGuidA), AssignElement(kSchedules, kUnknown),
                                AssignElement(40, kGuidB), AssignElement(0, kGuidB)});
  ASSERT_TRUE(FetchDriverAssignment(drivers_, channel_));
  EXPECT_EQ(drivers_.DriverFor(kDomains), a);
  EXPECT_EQ(drivers_.DriverFor(kUsers), a);
  EXPECT_EQ(drivers_.DriverFor(kSchedules), main);
  // Types not listed get the holder of the default driver GUID.
  for (int32_t type : {2, 4, 15, 16, 26, 32}) EXPECT_EQ(drivers_.DriverFor(type), main) << type;
  EXPECT_TRUE(HookCapture::Errors().empty());
}

TEST_F(RemoteExchangesTest, WithoutADefaultDriverUnlistedTypesStayUnassigned) {
  AddHolder(kGuidA, 1);
  Answer(kReqDriverAssignment, {AssignElement(kDomains, kGuidA), AssignElement(kUsers, kUnknown)});
  ASSERT_TRUE(FetchDriverAssignment(drivers_, channel_));
  EXPECT_EQ(drivers_.DriverFor(kDomains), drivers_.Find(kGuidA));
  // With no default holder, an unknown GUID leaves its type unassigned instead of reporting an
  // error.
  EXPECT_EQ(drivers_.DriverFor(kUsers), nullptr);
  EXPECT_EQ(drivers_.DriverFor(kGroups), nullptr);
}

TEST_F(RemoteExchangesTest, EveryFailureIsReportedOnceAndFails) {
  enum Script { kNotSent, kNoReply, kOtherId, kRefused, kOddCode, kBadElement, kDuplicate };
  struct Case {
    int32_t code;
    Script script;
    const char* text;
  };
  const Case cases[] = {
      {kReqDriverList, kNotSent, "Data sending error"},
      {kReqDriverList, kNoReply, "Waiting for data failed"},
      {kReqDriverList, kOtherId, "Packet IDs mismatch"},
      {kReqDriverList, kRefused, "Error getting driver list"},
      {kReqDriverList, kOddCode, "Unexpected responce code (driver list)"},
      {kReqDriverList, kBadElement, "Invalid data format"},
      {kReqDriverList, kDuplicate, "Can't add driver 'Again'. GUID already exists"},
      {kReqDriverAssignment, kNotSent, "Data sending error"},
      {kReqDriverAssignment, kNoReply, "Waiting for data failed"},
      {kReqDriverAssignment, kOtherId, "Packet IDs mismatch"},
      {kReqDriverAssignment, kRefused, "Error getting driver assignment"},
      {kReqDriverAssignment, kOddCode, "Unexpected responce code (driver assignment)"},
      {kReqDriverAssignment, kBadElement, "Invalid data format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SCOPED_TRACE(c.code);
    HookCapture::Errors().clear();
    drivers_.Clear();
    // Only the not-sent case makes the channel refuse the request's code, which yields the sending
    // error.
    channel_.refuse_code = c.script == kNotSent ? c.code : 0;
    const TBytes good = c.code == kReqDriverList ? DriverElement(1, kGuidA, "First")
                                                 : AssignElement(kDomains, kGuidA);
    channel_.on_request = [&](const TSentPacket& packet) {
      const auto reply = [&](int32_t code, TBytes payload = {}) {
        channel_.Reply(packet.id, code, std::move(payload));
      };
      switch (c.script) {
        case kNotSent:
        // With no reply queued, the wait for the answer fails.
        case kNoReply:
          break;
        case kOtherId:
          // A reply to a different packet id gives the id mismatch error.
          channel_.Reply(packet.id + 1, kRemoteOk);
          break;
        case kRefused:
          reply(kRemoteFailed);
          break;
        case kOddCode:
          // After one good element, code 2 is neither an element, a closing reply nor a refusal.
          reply(kRemoteElement, good);
          reply(2);
          break;
        case kBadElement:
          // The element's second parameter is cut short; the list goes on after it.
          reply(kRemoteElement, TBytes(good.begin(), good.begin() + 12));
          // The list goes on after the broken element, so the fetch must still drain these packets
          // for Pending to reach 0.
          reply(kRemoteElement, good);
          reply(kRemoteOk);
          break;
        case kDuplicate:
          reply(kRemoteElement, good);
          // Repeats kGuidA, so adding it fails; the element after it, with kGuidB, must not be
          // taken.
          reply(kRemoteElement, DriverElement(2, kGuidA, "Again"));
          reply(kRemoteElement, DriverElement(3, kGuidB, "Later"));
          reply(kRemoteOk);
          break;
      }
    };
    // The driver list starts empty after Clear, but the assignment needs a holder that kGuidA can
    // resolve to.
    if (c.code == kReqDriverAssignment) AddHolder(kGuidA, 1);
    const bool ok = c.code == kReqDriverList ? FetchDriverList(drivers_, channel_)
                                             : FetchDriverAssignment(drivers_, channel_);
    EXPECT_FALSE(ok);
    // Exactly one error per failure, with no follow-up message from the rest of the list.
    EXPECT_EQ(HookCapture::Errors(), std::vector<std::string>{c.text});
    EXPECT_EQ(channel_.Pending(), 0u);
    // Nothing of the list after the failure was taken.
    EXPECT_EQ(drivers_.Find(kGuidB), nullptr);
  }
  channel_.refuse_code = 0;
}

}  // namespace
}  // namespace quillon
