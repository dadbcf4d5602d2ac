#pragma once
// A remote holder over a scripted channel, with a handler per request code playing the server.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "drivers/proxy_drv_holder.h"
#include "drivers/remote_codes.h"
#include "foundation/little_endian.h"
#include "testsupport/fake_driver_control.h"
#include "testsupport/scripted_channel.h"

namespace quillon::testing {

inline constexpr int32_t kRemoteId = 7;

inline TBytes Text(std::string_view text) {
  return TBytes(text.begin(), text.end());
}

// A tagged item: tag, length, value.
inline TBytes Item(uint32_t tag, const TBytes& value) {
  TBytes item(8);
  StoreLe32(item.data(), tag);
  StoreLe32(item.data() + 4, static_cast<uint32_t>(value.size()));
  item.insert(item.end(), value.begin(), value.end());
  return item;
}

inline TBytes Join(std::initializer_list<TBytes> parts) {
  TBytes joined;
  for (const TBytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// A record block: the size word, then the items.
inline TBytes Block(const TBytes& items) {
  TBytes block(4);
  StoreLe32(block.data(), static_cast<uint32_t>(items.size()));
  block.insert(block.end(), items.begin(), items.end());
  return block;
}

// A large-field stub of `size` bytes whose first word is the real length.
inline TBytes Stub(uint32_t length, size_t size = 8) {
  TBytes stub(size, 0);
  if (size >= 4) StoreLe32(stub.data(), length);
  return stub;
}

class RemoteHolderTest : public ::testing::Test {
 protected:
  using Handler = std::function<void(const TSentPacket&, TParamCursor&)>;

  RemoteHolderTest() {
    channel_.on_request = [this](const TSentPacket& packet) {
      const auto found = handlers_.find(packet.code);
      if (found == handlers_.end()) return;
      TParamCursor params(packet.payload);
      EXPECT_EQ(params.Int(), kRemoteId) << "request " << packet.code;
      found->second(packet, params);
    };
  }

  void TearDown() override {
    EXPECT_EQ(channel_.misuse, 0);
    EXPECT_EQ(channel_.delivered, channel_.released);
  }

  void Serve(int32_t code, Handler handler) { handlers_[code] = std::move(handler); }
  void Unserve(int32_t code) { handlers_.erase(code); }
  void Answer(const TSentPacket& packet, const std::function<void(TltldStream&)>& write,
              int32_t code = kRemoteOk) {
    channel_.Reply(packet.id, code, BuildPayload(write));
  }
  // A list element of a walk: the server's handle of a record and its items.
  void AnswerElement(const TSentPacket& packet, uint32_t server, const TBytes& items) {
    Answer(
        packet,
        [&](TltldStream& s) {
          WriteIntParam(s, static_cast<int32_t>(server));
          WriteBlobParam(s, items.data(), static_cast<uint32_t>(items.size()));
        },
        kRemoteElement);
  }

  // A data set of the type that the server knows as `server`.
  QHandle Open(int32_t type, uint32_t server) {
    Serve(kReqGetDataSetHandle, [this, server](const TSentPacket& packet, TParamCursor&) {
      Answer(packet, [&](TltldStream& s) {
        WriteIntParam(s, static_cast<int32_t>(server));
        WriteBlobParam(s, "UID", 3);
      });
    });
    const QHandle set = holder_.GetDataSetHandle(type, nullptr, nullptr);
    Unserve(kReqGetDataSetHandle);
    EXPECT_NE(set, 0);
    return set;
  }

  // A record of the set fetched by key, whose reply carries the server handle and the items.
  QHandle Fetch(QHandle set, uint32_t server, const TBytes& items) {
    Serve(kReqGetRecordHandle, [&](const TSentPacket& packet, TParamCursor&) {
      Answer(packet, [&](TltldStream& s) {
        WriteIntParam(s, static_cast<int32_t>(server));
        WriteBlobParam(s, items.data(), static_cast<uint32_t>(items.size()));
      });
    });
    const TBytes key = Block(Text("key"));
    const QHandle record = holder_.GetRecordHandle(set, key.data());
    Unserve(kReqGetRecordHandle);
    return record;
  }

  bool Reported(const std::string& text) const {
    for (const std::string& line : HookCapture::Errors()) {
      if (line == text) return true;
    }
    return false;
  }

  TScriptedChannel channel_;
  HookCapture hooks_;
  TProxyDrvHolder holder_{"Remote", TGuid{{9, 9, 9}}, kRemoteId, channel_};
  std::map<int32_t, Handler> handlers_;
};

}  // namespace quillon::testing
