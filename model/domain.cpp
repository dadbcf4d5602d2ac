/*
 * Implements the domain record's per-protocol accessors and the domain set's insert and clear
 * rules. Protocol accessors validate the index, then read or rewrite the packed bindings (tag 4)
 * and exception lists (tag 20) as whole byte values. Users are opened as a child set, going
 * through the referral target when the domain is a referral. Inserting a domain whose users live
 * in another driver adds a step that fetches a users key from that driver and stores it in tag 6.
 */
#include "model/domain.h"

#include "drivers/driver_hooks.h"
#include "foundation/counted_value.h"
#include "foundation/error.h"
#include "model/user.h"

#include "child_sets.h"
#include "referral.h"

namespace quillon {

namespace {

// The accessor name goes into the message, so the failure shows which property was used.
void CheckProtocolIndex(int index, const char* accessor) {
  if (!IsProtocolIndex(index)) {
    throw Error(std::string("(TDomain.") + accessor + ") Invalid protocol index");
  }
}

}  // namespace

bool TDomain::IsProtocolEnabled(int index) {
  CheckProtocolIndex(index, "FGetIsProtocolEnabled");
  return GetBit(kFlags, index);
}

void TDomain::SetProtocolEnabled(int index, bool on) {
  CheckProtocolIndex(index, "FSetIsProtocolEnabled");
  SetBit(kFlags, index, on);
}

uint32_t TDomain::ProtocolAddr(int index) {
  CheckProtocolIndex(index, "FGetProtocolAddr");
  return ReadBinding(GetBytes(kBindings), index).address;
}

void TDomain::SetProtocolAddr(int index, uint32_t address) {
  CheckProtocolIndex(index, "FSetProtocolAddr");
  const std::vector<uint8_t> stored = GetBytes(kBindings);
  // Read-modify-write: the port and the bindings of other indexes are kept as stored.
  TAddressPort binding = ReadBinding(stored, index);
  binding.address = address;
  SetBytes(kBindings, WriteBinding(stored, index, binding));
}

uint16_t TDomain::ProtocolPort(int index) {
  CheckProtocolIndex(index, "FGetProtocolPort");
  return ReadBinding(GetBytes(kBindings), index).port;
}

void TDomain::SetProtocolPort(int index, uint16_t port) {
  CheckProtocolIndex(index, "FSetProtocolPort");
  const std::vector<uint8_t> stored = GetBytes(kBindings);
  TAddressPort binding = ReadBinding(stored, index);
  binding.port = port;
  SetBytes(kBindings, WriteBinding(stored, index, binding));
}

std::vector<TAddressPort> TDomain::ProtoExList(int index) {
  return ReadExceptionList(GetBytes(kExceptionLists), index);
}

void TDomain::SetProtoExList(int index, const std::vector<TAddressPort>& list) {
  CheckProtocolIndex(index, "SetProtoExListAsStr");
  SetBytes(kExceptionLists, WriteExceptionList(GetBytes(kExceptionLists), index, list));
}

std::string TDomain::ProtoExListAsStr(int index) {
  return FormatAddressPortList(ProtoExList(index));
}

void TDomain::SetProtoExListAsStr(int index, std::string_view text) {
  CheckProtocolIndex(index, "SetProtoExListAsStr");
  SetProtoExList(index, ParseAddressPortList(text));
}

TUsers* TDomain::OpenUsers() {
  // A plain domain opens its own users; a referral domain first resolves its target.
  if (!IsReferral()) return OpenChildSet<TUsers>(*this, kUsersDriver, kUsersParams, kUsers);
  TDomain* target = nullptr;
  const TReferralResult result = GetDomainByReferral(*this, target);
  if (result != TReferralResult::kResolved) {
    ReportToErrorHook(ReferralMessage(TReferralKind::kDomain, static_cast<int>(result), Name()));
    return nullptr;
  }
  // Holds the resolved domain's reference until the child set is opened, then releases it.
  TRefHolder<TDomain> resolved(target);
  return OpenChildSet<TUsers>(*resolved, kUsersDriver, kUsersParams, kUsers);
}

TCustomRecord* TDomains::InsertRecordBlock(const uint8_t* block) {
  // One write level covers the insert, the update, the re-read and the possible delete.
  TWriteOperation operation(*this);
  TRefHolder<TDomain> inserted(static_cast<TDomain*>(TCustomSet::InsertRecordBlock(block)));
  if (!inserted) return nullptr;
  const std::optional<TGuid> guid = inserted->UsersDriverGuid();
  TDrvHolder* users_driver = guid && Drivers() ? Drivers()->Find(*guid) : nullptr;
  // With no GUID, no driver list, an unknown GUID or the same driver, the record as inserted is
  // the result.
  if (users_driver == nullptr || users_driver == Driver()) return inserted.release();

  const std::string name = inserted->Name();
  TDomain* stored = nullptr;
  {
    // The chain lives only for the key request and ends before a failed insert is undone.
    const TRecordChain chain(*inserted);
    if (const uint8_t* key = users_driver->GetNewKey(kUsers, chain.Get())) {
      const std::vector<uint8_t> update =
          TBlockBuilder().Str(TDomain::kUsersParams, CountedToStr(key)).Build();
      // Find reads the domain again so the returned object carries the new tag 6.
      if (Update(update.data(), name)) stored = Find(name);
    }
  }
  if (stored != nullptr) return stored;
  // The domain would stay behind without the key of its users: take it out again.
  inserted.reset();
  // The record object is already released, and the key is built from the name saved before the
  // update.
  const std::vector<uint8_t> key = NameKey(name);
  DeleteRecordByKey(key.data());
  return nullptr;
}

void TDomains::Clear() {
  TWriteOperation operation(*this);
  ForEach([](TDomain& domain) {
    // A referral domain's users are those of the domain it refers to.
    if (!domain.IsReferral()) {
      TRefHolder<TUsers> users(domain.OpenUsers());
      if (users) users->Clear();
    }
    return true;
  });
  // The domains go last, after the users of every non-referral domain were emptied.
  TCustomSet::Clear();
}

}  // namespace quillon
