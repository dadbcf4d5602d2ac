/*
 * Gives one collection job typed accessors over its tagged fields, and binds a set of these
 * records to the remote POP data set under int32 keys. Plain values map one to one onto tags.
 * Several settings live as bits of the single kFlags word: the FlagBit switches through
 * GetBit/SetBit, and the connection type as a 2-bit field at bits 10 and 11. Because of that, any
 * whole-word write through SetFlags replaces all of them at once.
 */
#pragma once
// Remote POP collection jobs (data-set type 24), found by their number (tag 1).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/password_encoding.h"
#include "foundation/stream.h"
#include "model/custom_record.h"
#include "model/field_codecs.h"
#include "model/record_set.h"

namespace quillon {

class TRemotePop : public TCustomRecord {
 public:
  using TCustomRecord::TCustomRecord;

  // Tag numbers are the keys of the stored fields, so changing one changes which stored field an
  // accessor reads.
  enum Tag : uint32_t {
    kNumber = 1,
    kName = 2,
    kMode = 3,
    kFlags = 4,
    kServer = 5,
    kPort = 6,
    kAuthMethod = 7,
    kUserName = 8,
    kPassword = 9,
    kForwardTo = 10,
    kKeepDays = 11,
    kCountLimit = 12,
    kMailboxLimitKb = 13,
    kSchedules = 14,
    kCopyTo = 15,
    kParsedFields = 16,
    kSkipLargerKb = 20,
    kDeleteLargerKb = 21,
    kCollectedIds = 22,
  };
  // Mode() returns the raw integer; nothing here checks that it is one of these values.
  enum Mode : int32_t { kRemoteAccount = 0, kDomainPop = 1 };
  // Bit positions within the kFlags word. Bits 10 and 11 hold the connection type, so a new switch
  // must not use them.
  enum FlagBit : int {
    kParseReceived = 0,
    kParseFields = 1,
    kKeepForDays = 2,
    kDeleteBeyondCount = 3,
    kDeleteBeyondMailboxSize = 4,
    kSkipLarger = 5,
    kDeleteLarger = 6,
    kSmallFirst = 7,
    kLeaveOnServer = 8,
    kDropDuplicates = 9,
  };
  // Only two bits are kept, so these values fit and a written 3 reads back as 3.
  enum ConnectionType : int { kRegular = 0, kSecureRegularPort = 1, kSecureDedicatedPort = 2 };

  int32_t Number() { return GetInt(kNumber); }
  void SetNumber(int32_t number) { SetInt(kNumber, number); }
  std::string Name() { return GetStr(kName); }
  void SetName(std::string_view name) { SetStr(kName, name); }
  int32_t Mode() { return GetInt(kMode); }
  void SetMode(int32_t mode) { SetInt(kMode, mode); }
  int32_t Flags() { return GetInt(kFlags); }
  // Replaces the whole word, so the switches and the connection bits all take the new value's
  // bits.
  void SetFlags(int32_t flags) { SetInt(kFlags, flags); }
  bool Flag(FlagBit bit) { return GetBit(kFlags, bit); }
  void SetFlag(FlagBit bit, bool on) { SetBit(kFlags, bit, on); }
  // Bits 10 and 11 of the flags.
  int Connection() { return static_cast<int>(static_cast<uint32_t>(Flags()) >> 10 & 3u); }
  // Masks the type to two bits before shifting, so for example 6 is stored as 2 and 5 as 1.
  void SetConnection(int type);
  std::string Server() { return GetStr(kServer); }
  void SetServer(std::string_view host) { SetStr(kServer, host); }
  int32_t Port() { return GetInt(kPort); }
  void SetPort(int32_t port) { SetInt(kPort, port); }
  int32_t AuthMethod() { return GetInt(kAuthMethod); }
  void SetAuthMethod(int32_t index) { SetInt(kAuthMethod, index); }
  std::string UserName() { return GetStr(kUserName); }
  void SetUserName(std::string_view name) { SetStr(kUserName, name); }
  // Stored scrambled: reading unscrambles, writing scrambles.
  std::string Password() { return DecryptPassword(GetStr(kPassword)); }
  // GetStr(kPassword) returns the scrambled form, not the clear text.
  void SetPassword(std::string_view clear) { SetStr(kPassword, EncryptPassword(clear)); }
  std::string ForwardTo() { return GetStr(kForwardTo); }
  void SetForwardTo(std::string_view address) { SetStr(kForwardTo, address); }
  int32_t KeepDays() { return GetInt(kKeepDays); }
  void SetKeepDays(int32_t days) { SetInt(kKeepDays, days); }
  int32_t CountLimit() { return GetInt(kCountLimit); }
  void SetCountLimit(int32_t count) { SetInt(kCountLimit, count); }
  int32_t MailboxLimitKb() { return GetInt(kMailboxLimitKb); }
  void SetMailboxLimitKb(int32_t kb) { SetInt(kMailboxLimitKb, kb); }
  // Kept as one byte field built by NumberListBytes; ReadNumberList turns it back into the list.
  std::vector<int32_t> Schedules() { return ReadNumberList(GetBytes(kSchedules)); }
  void SetSchedules(const std::vector<int32_t>& numbers) {
    SetBytes(kSchedules, NumberListBytes(numbers));
  }
  std::string CopyTo() { return GetStr(kCopyTo); }
  void SetCopyTo(std::string_view addresses) { SetStr(kCopyTo, addresses); }
  std::string ParsedFields() { return GetStr(kParsedFields); }
  void SetParsedFields(std::string_view fields) { SetStr(kParsedFields, fields); }
  int32_t SkipLargerKb() { return GetInt(kSkipLargerKb); }
  void SetSkipLargerKb(int32_t kb) { SetInt(kSkipLargerKb, kb); }
  int32_t DeleteLargerKb() { return GetInt(kDeleteLargerKb); }
  void SetDeleteLargerKb(int32_t kb) { SetInt(kDeleteLargerKb, kb); }
  // Replaces the store of collected message identifiers of the stored job.
  bool LoadCollectedIds(TStream& stream) { return LoadFieldFromStream(kCollectedIds, stream); }
};

// Records are keyed by int32_t, the job number, and the data-set type is fixed to kRemotePops.
class TRemotePops : public TRecordSet<TRemotePop, int32_t> {
 public:
  // parent defaults to nullptr, for a set that hangs under no record.
  TRemotePops(TDrvList* drivers, TDrvHolder* driver, QHandle handle,
              TCustomRecord* parent = nullptr)
      : TRecordSet(drivers, driver, handle, kRemotePops, parent) {}
};

}  // namespace quillon
