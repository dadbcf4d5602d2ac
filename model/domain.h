#pragma once
// Mail domains (data-set type 1, key: the name, tag 1).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/custom_record.h"
#include "model/field_codecs.h"
#include "model/protocol_bindings.h"
#include "model/record_set.h"

namespace quillon {

class TUsers;

class TDomain : public TCustomRecord {
 public:
  using TCustomRecord::TCustomRecord;

  enum Tag : uint32_t {
    kName = 1,
    kDescription = 2,
    kFlags = 3,
    kBindings = 4,
    kUsersDriver = 5,
    kUsersParams = 6,  // for a referral domain: the name of the domain it refers to
    kScript = 8,
    kAdminAliases = 9,
    kAdminAddress = 10,
    kRedirectAddress = 11,
    kGroupAccess = 12,
    kDomainType = 13,
    kRedirectHost = 14,
    kRedirectHostName = 15,
    kEtrnMasks = 16,
    kAtrnMasks = 17,
    kQuota = 19,
    kExceptionLists = 20,
  };
  // Bits of the flags (tag 3) besides the protocol bits 0 to 10.
  enum FlagBit : int {
    kUnknownUsersRemote = 25,
    kAtrnEnabled = 27,
    kEtrnEnabled = 28,
    kEtrnNeedsAuth = 29,
    kRedirectUnknownUsers = 30,
    kReferral = 31,
  };

  std::string Name() { return GetStr(kName); }
  void SetName(std::string_view name) { SetStr(kName, name); }
  std::string Description() { return GetStr(kDescription); }
  void SetDescription(std::string_view text) { SetStr(kDescription, text); }
  int32_t Flags() { return GetInt(kFlags); }
  void SetFlags(int32_t flags) { SetInt(kFlags, flags); }
  bool Flag(FlagBit bit) { return GetBit(kFlags, bit); }
  void SetFlag(FlagBit bit, bool on) { SetBit(kFlags, bit, on); }
  // The sign bit of the flags.
  bool IsReferral() { return Flags() < 0; }
  // The domain a referral domain refers to.
  std::string ReferralTarget() { return GetStr(kUsersParams); }
  void SetReferralTarget(std::string_view name) { SetStr(kUsersParams, name); }

  // Protocol access by index 0 to 10; other indexes raise Error with the accessor's message.
  bool IsProtocolEnabled(int index);
  void SetProtocolEnabled(int index, bool on);
  uint32_t ProtocolAddr(int index);
  void SetProtocolAddr(int index, uint32_t address);
  uint16_t ProtocolPort(int index);
  void SetProtocolPort(int index, uint16_t port);
  std::vector<TAddressPort> ProtoExList(int index);
  void SetProtoExList(int index, const std::vector<TAddressPort>& list);
  std::string ProtoExListAsStr(int index);
  void SetProtoExListAsStr(int index, std::string_view text);

  std::optional<TGuid> UsersDriverGuid() { return FindGuid(kUsersDriver); }
  void SetUsersDriverGuid(const TGuid& guid) { SetGuid(kUsersDriver, guid); }
  std::string Script() { return GetStr(kScript); }
  void SetScript(std::string_view text) { SetStr(kScript, text); }
  std::string AdminAliases() { return GetStr(kAdminAliases); }
  void SetAdminAliases(std::string_view text) { SetStr(kAdminAliases, text); }
  std::string AdminAddress() { return GetStr(kAdminAddress); }
  void SetAdminAddress(std::string_view text) { SetStr(kAdminAddress, text); }
  std::string RedirectAddress() { return GetStr(kRedirectAddress); }
  void SetRedirectAddress(std::string_view text) { SetStr(kRedirectAddress, text); }
  std::string RedirectHost() { return GetStr(kRedirectHost); }
  void SetRedirectHost(std::string_view text) { SetStr(kRedirectHost, text); }
  std::string RedirectHostName() { return GetStr(kRedirectHostName); }
  void SetRedirectHostName(std::string_view text) { SetStr(kRedirectHostName, text); }
  std::string EtrnMasks() { return GetStr(kEtrnMasks); }
  void SetEtrnMasks(std::string_view text) { SetStr(kEtrnMasks, text); }
  std::string AtrnMasks() { return GetStr(kAtrnMasks); }
  void SetAtrnMasks(std::string_view text) { SetStr(kAtrnMasks, text); }
  std::vector<TGroupAccess> GroupAccess() { return ReadGroupAccessList(GetBytes(kGroupAccess)); }
  void SetGroupAccess(const std::vector<TGroupAccess>& list) {
    SetBytes(kGroupAccess, GroupAccessListBytes(list));
  }
  // 0 to 3.
  int32_t DomainType() { return GetInt(kDomainType); }
  void SetDomainType(int32_t type) { SetInt(kDomainType, type); }
  TQuota Quota() { return ReadQuota(GetBytes(kQuota)); }
  void SetQuota(const TQuota& quota) { SetBytes(kQuota, QuotaBytes(quota)); }

  // The users of the domain, or of the domain a referral domain leads to; nil when the referral
  // does not resolve (reported through the error hook), when tag 5 names no loaded driver, or
  // when the driver refuses.
  TUsers* OpenUsers();
};

class TDomains : public TRecordSet<TDomain> {
 public:
  TDomains(TDrvList* drivers, TDrvHolder* driver, QHandle handle, TCustomRecord* parent = nullptr)
      : TRecordSet(drivers, driver, handle, kDomains, parent) {}

  // Stores the domain. When its users live in another driver, that driver is asked for the key
  // of the new users' data set, which goes into tag 6, and the record is read again. Should a
  // step after the insertion fail, the domain is deleted again, so the store stays as it was.
  TCustomRecord* InsertRecordBlock(const uint8_t* block) override;
  // Clears the users of every domain, then the domains.
  void Clear() override;
};

}  // namespace quillon
