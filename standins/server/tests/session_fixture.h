/*
 * A gtest fixture that builds a demo folder, loads the drivers and server stores from it, and
 * drives TServerSession objects by passing headers and payloads straight to Handle. Call stamps
 * each request with a fresh id unless one is given, and checks that every reply echoes that id.
 * CallOne, LogOn, Open and NextRecords build typed requests on top of Call and decode their
 * replies. CollectingLog keeps every log line so tests can search them. ExclusiveBlocks reads
 * records through the driver itself, apart from any session, so its output can be compared with
 * what the wire returns.
 */
#pragma once
// A control session over the stores of a demo folder, loaded as the server loads them, driven
// request by request without a network.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/driver_registry.h"
#include "drivers/remote_codes.h"
#include "standins/server/server_session.h"
#include "standins/server/server_stores.h"
#include "standins/server/tests/demo_folder.h"
#include "standins/server/tests/wire_support.h"

namespace quillon::server::testing {

class CollectingLog : public TServerLog {
 public:
  // The level is ignored and every line is kept; the mutex stops Contains from reading lines_
  // while a line is being added.
  void Write(int, std::string_view text) noexcept override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(text);
  }
  // Matches a substring of any single line, not text that spans lines.
  bool Contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class SessionTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so cwd_ is set from folder_ before the relative names
  // Server.ini and ./GlobalAdmins are used; with the default of 3, the folder gets 3 and 6. A
  // failed driver load throws, which fails the test.
  explicit SessionTest(int domains = 3) : folder_(domains, domains * 2), cwd_(folder_.Path()) {
    if (!drivers_.LoadLocal("Server.ini")) throw std::runtime_error("no drivers");
    stores_ = std::make_unique<TServerStores>(drivers_, "./GlobalAdmins");
  }

  std::unique_ptr<TServerSession> NewSession(TSessionOptions options = {}) {
    // This overrides any admins_wait the caller passed, so every session waits 500 ms.
    options.admins_wait = std::chrono::milliseconds(500);
    return std::make_unique<TServerSession>(*stores_, log_, "test", options);
  }

  // All replies of one request.
  std::vector<TReplyPacket> Call(TServerSession& session, int32_t code,
                                 const std::vector<uint8_t>& payload = {},
                                 std::optional<uint32_t> id = std::nullopt, bool* keep = nullptr) {
    // An explicit id is reused as given, as LogOn does for both steps; otherwise ids count up from
    // 1 across the fixture's lifetime.
    const TPacketHeader header{id ? *id : ++next_id_, code, static_cast<uint32_t>(payload.size())};
    std::vector<TReplyPacket> replies;
    const bool keep_session = session.Handle(header, payload.data(), replies);
    // Hands back Handle's result, whether the session should stay open.
    if (keep != nullptr) *keep = keep_session;
    for (const TReplyPacket& reply : replies) EXPECT_EQ(reply.id, header.id);
    return replies;
  }

  // The one reply of a request that has one.
  TReplyPacket CallOne(TServerSession& session, int32_t code,
                       const std::vector<uint8_t>& payload = {}) {
    std::vector<TReplyPacket> replies = Call(session, code, payload);
    EXPECT_EQ(replies.size(), 1u) << "request " << code;
    // When the count is wrong, an empty default reply lets the test go on after the recorded
    // failure.
    return replies.empty() ? TReplyPacket{} : replies.front();
  }

  struct LogonResult {
    // The reply codes of the two steps; -1 for a step without its one reply.
    int32_t first = -1;
    int32_t second = -1;
    // The server's proof was the one the password gives.
    bool server_proven = false;
  };
  LogonResult LogOn(TServerSession& session, const std::string& user, const std::string& password) {
    LogonResult result;
    // A fixed client challenge; together with the server's challenge s it feeds both ClientProof
    // and ServerProof.
    const std::string c = "<1700000000.4242>";
    const uint32_t id = ++next_id_;
    std::vector<TReplyPacket> first =
        Call(session, kReqLogon, Params().Str("MUTUAL-CRAM-MD5").Str(user).Str(c).Bytes(), id);
    if (first.size() != 1) return result;
    result.first = first[0].code;
    // Only a continue reply carries the server challenge needed for the second step.
    if (result.first != kRemoteContinue) return result;
    ReplyReader challenge(first[0].payload);
    const std::string s = challenge.Str();
    std::vector<TReplyPacket> second =
        Call(session, kReqLogon, Params().Str(ClientProof(password, c, s)).Bytes(), id);
    if (second.size() != 1) return result;
    result.second = second[0].code;
    // The server proof is read only when the second code is 0.
    if (result.second == 0) {
      ReplyReader proof(second[0].payload);
      result.server_proven = proof.Str() == ServerProof(password, c, s);
    }
    return result;
  }

  void LogOnAsAdmin(TServerSession& session) {
    const LogonResult result = LogOn(session, kAdminName, kAdminPassword);
    // An ASSERT here returns only from this helper, so the calling test keeps running after the
    // failure is recorded.
    ASSERT_EQ(result.second, kRemoteOk);
    ASSERT_TRUE(result.server_proven);
  }

  // The remote id of a driver: its place in the list, from 1.
  int32_t DriverId(const TDrvHolder* holder) const {
    for (int i = 0; i < drivers_.Count(); ++i) {
      if (drivers_.Item(i) == holder) return i + 1;
    }
    // 0 for a holder that is not in the list, including null.
    return 0;
  }
  int32_t DriverIdFor(int32_t type) const { return DriverId(drivers_.DriverFor(type)); }

  // Opens a data set (request 514); the wire handle, 0 when refused.
  uint32_t Open(TServerSession& session, int32_t type, const std::string& params = {},
                const std::vector<uint32_t>& chain = {}) {
    Params p;
    // Payload order: driver id, type, the parameter text as a blob, then the parent chain words.
    p.Int(DriverIdFor(type)).Int(type).Blob(std::vector<uint8_t>(params.begin(), params.end()));
    p.Words(chain);
    const TReplyPacket reply = CallOne(session, kReqGetDataSetHandle, p.Bytes());
    // Any code other than ok counts as a refusal.
    if (reply.code != kRemoteOk) return 0;
    ReplyReader reader(reply.payload);
    return static_cast<uint32_t>(reader.Int());
  }

  struct Listed {
    uint32_t wire;
    std::vector<uint8_t> items;
  };
  // One listing request (516): the records, whether the end marker came, the final code.
  struct Batch {
    std::vector<Listed> records;
    bool end = false;
    int32_t final_code = -1;
  };
  Batch NextRecords(TServerSession& session, int32_t driver, uint32_t set, uint32_t after,
                    int32_t count = 50) {
    Batch batch;
    const std::vector<TReplyPacket> replies = Call(session, kReqNextRecords,
                                                   Params()
                                                       .Int(driver)
                                                       .Int(static_cast<int32_t>(set))
                                                       .Int(static_cast<int32_t>(after))
                                                       .Int(count)
                                                       .Bytes());
    for (size_t i = 0; i < replies.size(); ++i) {
      const TReplyPacket& reply = replies[i];
      if (reply.code == kRemoteElement) {
        EXPECT_FALSE(batch.end) << "a record after the end marker";
        ReplyReader reader(reply.payload);
        const auto wire = static_cast<uint32_t>(reader.Int());
        const auto block = reader.Blob();
        EXPECT_TRUE(reader.Ok());
        // An element whose wire id is 0 is the end marker; a record whose blob is missing is
        // stored with empty items.
        if (wire == 0) {
          batch.end = true;
        } else {
          batch.records.push_back({wire, block.value_or(std::vector<uint8_t>())});
        }
      } else {
        // Any non-element reply must come last, and its code becomes final_code; final_code stays
        // -1 when none comes.
        EXPECT_EQ(i, replies.size() - 1) << "the listing goes on after its last packet";
        batch.final_code = reply.code;
      }
    }
    return batch;
  }

  // Every record block of a top-level data set as exclusive mode reads it.
  std::vector<std::vector<uint8_t>> ExclusiveBlocks(int32_t type) {
    TDrvHolder* holder = drivers_.DriverFor(type);
    // Four zero bytes serve as the parameter block.
    const std::vector<uint8_t> no_params(4, 0);
    const TParentChain chain{0, nullptr};
    const QHandle set = holder->GetDataSetHandle(type, no_params.data(), &chain);
    std::vector<std::vector<uint8_t>> blocks;
    holder->EnumRecords(set, [&](QHandle record) {
      const uint8_t* block = holder->GetRecord(record);
      // A block starts with a little-endian 32-bit length; for a length of 10, bytes 4 through 13
      // are copied and the prefix is left out.
      blocks.emplace_back(block + 4, block + 4 + LoadLe32(block));
      holder->FreeHandle(record);
      // Returning true keeps the enumeration going to the last record.
      return true;
    });
    holder->FreeHandle(set);
    return blocks;
  }

  DemoFolder folder_;
  CurrentFolder cwd_;
  TDrivers drivers_;
  std::unique_ptr<TServerStores> stores_;
  CollectingLog log_;
  uint32_t next_id_ = 0;
};

}  // namespace quillon::server::testing
