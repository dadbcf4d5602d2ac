// Feeds packets to the stand-in server's control session after a real logon: the input is a
// sequence of 12-byte headers (id, code, length), each followed by its payload (cut to the bytes
// present). The session serves the built-in driver over a scratch folder and the stand-in
// storage driver over an in-memory database, reset before every input. A crash, a reply larger
// than a packet may be, a reply under another id than its request, or a session that cannot log
// on is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/packet.h"
#include "drivers/builtin_driver.h"
#include "drivers/builtin_settings.h"
#include "drivers/driver_guid.h"
#include "drivers/driver_registry.h"
#include "drivers/remote_codes.h"
#include "foundation/counted_value.h"
#include "foundation/hmac_md5.h"
#include "foundation/little_endian.h"
#include "foundation/password_encoding.h"
#include "foundation/tld_params.h"
#include "standins/server/server_session.h"
#include "standins/storage_driver/driver_ops.h"
#include "testsupport/fuzz_check.h"
#include "testsupport/temp_folder.h"

namespace {

using namespace quillon;
using namespace quillon::server;

using quillon::testing::Check;
using quillon::testing::TempFolder;

void IgnoreLog(const char*) {}

constexpr char kOptions[] =
    "[Common]\r\nLogDir=.\\Logs\\\r\nMaxHops=20\r\n[Control]\r\nPort=11111\r\n"
    "[Relay1]\r\nServer=relay.example.net\r\n";
constexpr char kPassword[] = "fuzz";

// Truncating a file costs a disk round trip on some file systems: an unchanged file is kept.
void WriteText(const std::string& path, const std::string& text) {
  if (quillon::testing::ReadFile(path) == text) return;
  FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

std::vector<uint8_t> Block(const std::vector<std::pair<uint32_t, std::string>>& items) {
  TltldStream stream;
  for (const auto& [tag, text] : items) stream.WriteStrItem(tag, text);
  std::vector<uint8_t> block(4 + static_cast<size_t>(stream.Size()));
  StoreLe32(block.data(), static_cast<uint32_t>(stream.Size()));
  std::memcpy(block.data() + 4, stream.Memory(), block.size() - 4);
  return block;
}

std::vector<uint8_t> NumberBlock(int32_t number) {
  std::vector<uint8_t> block(16);
  StoreLe32(block.data(), 12);
  StoreLe32(block.data() + 4, 1);
  StoreLe32(block.data() + 8, 4);
  StoreLe32(block.data() + 12, static_cast<uint32_t>(number));
  return block;
}

// A memory file system when there is one: inputs rewrite the option files.
std::unique_ptr<TempFolder> ScratchFolder() {
  try {
    return std::make_unique<TempFolder>("quillon-fuzz-server", "/dev/shm");
  } catch (const std::runtime_error&) {
    return std::make_unique<TempFolder>("quillon-fuzz-server");
  }
}

struct World {
  std::unique_ptr<TempFolder> scratch = ScratchFolder();
  std::string folder = scratch->Folder();
  TDrivers drivers;
  std::unique_ptr<TServerStores> stores;
  TNullLog log;
};

World& TheWorld() {
  static World* world = [] {
    auto* w = new World;
    SetBuiltinBaseFolder(w->folder);
    SetBuiltinLogFolder(w->folder + "/Logs");

    auto builtin = std::make_unique<TDrvHolder>("InternalDrv", kBuiltinDriverGuid);
    builtin->BindOperations(BuiltinDriverOps());
    Check(builtin->Initialize(IgnoreLog, nullptr) != 0);
    auto sql = std::make_unique<TDrvHolder>("SqlDrv", kDefaultDriverGuid);
    sql->BindOperations(sqldrv::DriverOperations());
    const std::string ini = w->folder + "/SqlDrv.ini";
    WriteText(ini, "[Store]\nDatabase=:memory:\n");
    Check(sql->Initialize(IgnoreLog, ini.c_str()) != 0);
    TDrvHolder* builtin_holder = builtin.get();
    TDrvHolder* sql_holder = sql.get();
    Check(w->drivers.Add(builtin) && w->drivers.Add(sql));
    for (int32_t type = 1; type <= kDataSetTypeCount; ++type) {
      const bool built_in = type == kOptionSections || type == kOptionKeys ||
                            type == kGlobalAdmins || type == kFileLogs;
      w->drivers.SetDriverFor(type, built_in ? builtin_holder : sql_holder);
    }
    w->stores = std::make_unique<TServerStores>(w->drivers, w->folder + "/GlobalAdmins");
    return w;
  }();
  return *world;
}

// The files and records every input starts from.
void Reset(World& world) {
  WriteText(world.folder + "/Server.ini", kOptions);
  WriteText(world.folder + "/GlobalAdmins", "admin " + EncryptPassword(kPassword) + "\r\n");
  TDrvHolder* sql = world.drivers.DriverFor(kDomains);
  const std::vector<uint8_t> no_params(4, 0);
  const TParentChain no_chain{0, nullptr};
  const auto refill = [&](int32_t type, const std::vector<std::vector<uint8_t>>& blocks) {
    const QHandle set = sql->GetDataSetHandle(type, no_params.data(), &no_chain);
    Check(set != 0);
    sql->ClearDataSet(set);
    for (const auto& block : blocks) sql->InsertRecord(set, block.data(), nullptr);
    sql->FreeHandle(set);
  };
  refill(kDomains, {Block({{1, "example.com"}, {6, "DOMAIN-1"}}), Block({{1, "example.org"}})});
  refill(kGroups, {Block({{2, "staff"}})});
  refill(kRemotePops, {NumberBlock(1)});
  refill(kEtrnAtrns, {NumberBlock(1)});
}

std::string ReplyString(const TReplyPacket& reply) {
  TltldStream stream;
  if (!reply.payload.empty())
    stream.Write(reply.payload.data(), static_cast<int64_t>(reply.payload.size()));
  stream.SetPosition(0);
  std::string text;
  ReadStrParam(stream, static_cast<int64_t>(reply.payload.size()), text);
  return text;
}

void LogOn(TServerSession& session) {
  const std::string c = "<1.1>";
  TltldStream first;
  WriteParams(first, std::string("MUTUAL-CRAM-MD5"), std::string("admin"), c);
  std::vector<TReplyPacket> replies;
  session.Handle({1, 1, static_cast<uint32_t>(first.Size())}, first.Memory(), replies);
  Check(replies.size() == 1 && replies[0].code == kRemoteContinue);
  const std::string s = ReplyString(replies[0]);
  TltldStream second;
  WriteParams(second, HmacMd5Hex(kPassword, c + s + "CLIENT HELLO"));
  replies.clear();
  session.Handle({1, 1, static_cast<uint32_t>(second.Size())}, second.Memory(), replies);
  Check(replies.size() == 1 && replies[0].code == kRemoteOk && session.LoggedOn());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  Reset(world);
  TServerSession session(*world.stores, world.log, "fuzz");
  LogOn(session);

  std::vector<uint8_t> payload;
  std::vector<TReplyPacket> replies;
  size_t at = 0;
  while (size - at >= kPacketHeaderSize) {
    TPacketHeader header = DecodePacketHeader(data + at);
    at += kPacketHeaderSize;
    // An announced length past the limit is handed over as it is: the session must end.
    if (header.length <= kMaxPacketPayload)
      header.length = static_cast<uint32_t>(std::min<size_t>(header.length, size - at));
    const size_t present = std::min<size_t>(header.length, size - at);
    payload.assign(data + at, data + at + present);
    at += present;
    replies.clear();
    const bool keep = session.Handle(header, payload.data(), replies);
    for (const TReplyPacket& reply : replies) {
      Check(reply.payload.size() <= kMaxPacketPayload);
      Check(reply.id == header.id);
    }
    if (header.length > kMaxPacketPayload) Check(!keep);
    if (!keep) break;
  }
  return 0;
}
