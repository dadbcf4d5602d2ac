/*
 * Maps a domain between three forms: the stored TDomain, the page's row container keyed by
 * TDomainKey with one sub-container per protocol, and the record block written back to the set.
 * FillDomainRow and InitNewDomain produce rows, the editors change them, and DomainBlock packs
 * them for saving. FindPortConflict checks their listening pairs, first within the row and then
 * against the other stored domains. Host names and addresses are kept twice under one key, as
 * ASCII text and as the display form.
 */
#include "pages/mailboxes/domain_rows.h"

#include <algorithm>
#include <cctype>

#include "editing/containers/name_coding.h"
#include "editing/containers/packed_values.h"
#include "editing/containers/value_conversion.h"
#include "model/custom_record.h"
#include "model/protocol_bindings.h"
#include "pages/mailboxes/quotas.h"

namespace quillon::pages {
namespace {

// One switch of the domain's flag word: the row key holding it as a bool and its bit in TDomain.
struct TFlagKey {
  int32_t key;
  TDomain::FlagBit bit;
};

// The switches of the flag word and the keys that carry them.
constexpr TFlagKey kFlagKeys[] = {
    {kDomainEtrnEnabled, TDomain::kEtrnEnabled},
    {kDomainAtrnEnabled, TDomain::kAtrnEnabled},
    {kDomainEtrnNeedsAuth, TDomain::kEtrnNeedsAuth},
    {kDomainUnknownRemote, TDomain::kUnknownUsersRemote},
    {kDomainUnknownRedirect, TDomain::kRedirectUnknownUsers},
    {kDomainReferralContents, TDomain::kReferral},
};

// Stores the ASCII host in the key's string slot and its display form in the wide slot; the
// editors show the wide form and the block saves the ASCII one.
void SetHost(TSepDataContainer& row, int32_t key, const std::string& ascii) {
  row.SetStr(key, ascii);
  row.SetWide(key, HostToUnicode(ascii));
}

void SetAddress(TSepDataContainer& row, int32_t key, const std::string& ascii) {
  row.SetStr(key, ascii);
  row.SetWide(key, AddressToUnicode(ascii));
}

// Address and port are written both as values, which ListeningPairs reads, and as text, which the
// protocols tab shows.
void SetProtocol(TSepDataContainer& row, int index, bool enabled, quillon::TAddressPort binding,
                 const std::string& extra) {
  TSepDataContainer& p = ProtocolOf(row, index);
  p.SetBool(kProtocolEnabled, enabled);
  p.SetInt(kProtocolAddress, static_cast<int32_t>(binding.address));
  p.SetStr(kProtocolAddress, IpToText(binding.address));
  p.SetInt(kProtocolPort, binding.port);
  p.SetStr(kProtocolPort, std::to_string(binding.port));
  p.SetStr(kProtocolExtra, extra);
}

// A protocol without a sub-container counts as disabled.
bool Enabled(const TSepDataContainer& row, int index) {
  const TSepDataContainer* p = ProtocolOf(row, index);
  return p != nullptr && p->GetBool(kProtocolEnabled);
}

// True when any pair of a equals any pair of b, address and port both; an empty list shares
// nothing.
bool SharePair(const std::vector<quillon::TAddressPort>& a,
               const std::vector<quillon::TAddressPort>& b) {
  return std::any_of(a.begin(), a.end(), [&](const quillon::TAddressPort& x) {
    return std::find(b.begin(), b.end(), x) != b.end();
  });
}

// The stored domain's main pair first, then its additional pairs, in the same order ListeningPairs
// gives for a row.
std::vector<quillon::TAddressPort> StoredPairs(TDomain& domain, int index) {
  std::vector<quillon::TAddressPort> pairs{
      {domain.ProtocolAddr(index), domain.ProtocolPort(index)}};
  for (const quillon::TAddressPort& extra : domain.ProtoExList(index)) pairs.push_back(extra);
  return pairs;
}

}  // namespace

// The mutable form goes through GetChild, which the header describes as making the child on first
// use; the const form only looks one up and gives null when there is none.
TSepDataContainer& ProtocolOf(TSepDataContainer& row, int index) {
  return static_cast<TSepDataContainer&>(*row.GetChild(index));
}

const TSepDataContainer* ProtocolOf(const TSepDataContainer& row, int index) {
  return dynamic_cast<const TSepDataContainer*>(row.FindChild(index));
}

// kLoadedKeyKey keeps the name the domain is stored under, so a later rename still updates and
// deletes the right record. The driver GUID is written only when the domain has one.
void FillDomainRow(TDomain& domain, TSepDataContainer& row) {
  const std::string name = domain.Name();
  SetHost(row, kDomainName, name);
  row.SetStr(kDomainComment, domain.Description());
  row.SetStr(kDomainAdminAliases, domain.AdminAliases());
  SetAddress(row, kDomainAdminEmail, domain.AdminAddress());
  row.SetStr(kDomainScript, domain.Script());
  SetHost(row, kDomainRedirectHost, domain.RedirectHost());
  SetHost(row, kDomainRedirectHostName, domain.RedirectHostName());
  SetAddress(row, kDomainUnknownRedirect, domain.RedirectAddress());
  row.SetStr(kDomainEtrnMasks, domain.EtrnMasks());
  row.SetStr(kDomainAtrnMasks, domain.AtrnMasks());
  const int32_t type = domain.DomainType();
  row.SetInt(kDomainType, type);
  row.SetStr(kDomainType, DomainTypeName(type));
  row.SetInt(kDomainFlags, domain.Flags());
  // Each switch is copied out of the flag word into its own bool key; kDomainFlags keeps the whole
  // word as loaded.
  for (const TFlagKey& f : kFlagKeys) row.SetBool(f.key, domain.Flag(f.bit));
  row.SetBinary(kDomainGroups, GroupAccessListBytes(domain.GroupAccess()));
  for (int i = 0; i < kProtocolCount; ++i) {
    SetProtocol(row, i, domain.IsProtocolEnabled(i),
                {domain.ProtocolAddr(i), domain.ProtocolPort(i)}, domain.ProtoExListAsStr(i));
  }
  SetHost(row, kDomainReferral, domain.IsReferral() ? domain.ReferralTarget() : std::string());
  QuotaToItem(domain.Quota(), row);
  row.SetStored(true);
  row.SetStr(kLoadedKeyKey, name);
  if (const std::optional<TGuid> guid = domain.UsersDriverGuid()) row.SetGuid(kDomainDriver, *guid);
}

// A new row has empty names and addresses, the default admin aliases, and type 0. ETRN and ATRN
// are on with authentication, and unknown users are rejected. Contents are its own, every protocol
// is enabled on address 0 at its default port, and there are no groups and the default quota. It
// is not stored yet, so saving inserts it.
void InitNewDomain(TSepDataContainer& row) {
  for (int32_t key : {kDomainName, kDomainAdminEmail, kDomainRedirectHost, kDomainRedirectHostName,
                      kDomainUnknownRedirect, kDomainReferral}) {
    row.SetStr(key, "");
    row.SetWide(key, u"");
  }
  for (int32_t key : {kDomainComment, kDomainScript, kDomainEtrnMasks, kDomainAtrnMasks})
    row.SetStr(key, "");
  row.SetStr(kDomainAdminAliases, kDefaultAdminAliases);
  row.SetInt(kDomainType, 0);
  row.SetStr(kDomainType, DomainTypeName(0));
  row.SetBool(kDomainEtrnEnabled, true);
  row.SetBool(kDomainAtrnEnabled, true);
  row.SetBool(kDomainEtrnNeedsAuth, true);
  row.SetBool(kDomainUnknownRemote, false);
  row.SetBool(kDomainUnknownRedirect, false);
  row.SetBool(kDomainReferralContents, false);
  for (int i = 0; i < kProtocolCount; ++i)
    SetProtocol(row, i, true, {0, kProtocols[i].default_port}, "");
  row.SetBinary(kDomainGroups, std::vector<uint8_t>{});
  QuotaToItem(TQuota{}, row);
  row.SetStored(false);
}

// Rebuilt from the row alone, not from kDomainFlags: protocol i sets bit i and each switch sets
// its TDomain bit. With only protocols 0 and 2 enabled and no switch on, the word is 1 | 4 = 5.
int32_t DomainFlagWord(const TSepDataContainer& row) {
  uint32_t flags = 0;
  for (int i = 0; i < kProtocolCount; ++i)
    if (Enabled(row, i)) flags |= 1u << i;
  for (const TFlagKey& f : kFlagKeys)
    if (row.GetBool(f.key)) flags |= 1u << f.bit;
  return static_cast<int32_t>(flags);
}

std::vector<quillon::TAddressPort> ListeningPairs(const TSepDataContainer& row, int index) {
  const TSepDataContainer* p = ProtocolOf(row, index);
  if (p == nullptr) return {};
  // The main pair always comes first, and stays alone when the extra text fails to parse.
  std::vector<quillon::TAddressPort> pairs{{static_cast<uint32_t>(p->GetInt(kProtocolAddress)),
                                            static_cast<uint16_t>(p->GetInt(kProtocolPort))}};
  try {
    for (const quillon::TAddressPort& extra : ParseAddressPortList(p->GetStr(kProtocolExtra)))
      pairs.push_back(extra);
  } catch (const std::runtime_error&) {
    // The dialog that edits the pairs only hands over valid lines.
  }
  return pairs;
}

std::vector<uint8_t> DomainBlock(const TSepDataContainer& row, const TGuid& default_driver,
                                 bool for_update) {
  std::vector<uint8_t> bindings;
  std::vector<uint8_t> extras;
  // Each protocol's first pair becomes its binding and the rest its exception list; a protocol
  // with no sub-container gets address 0 and its default port. For pairs (0,110) and (0,1110) the
  // binding holds (0,110) and the list holds (0,1110).
  for (int i = 0; i < kProtocolCount; ++i) {
    std::vector<quillon::TAddressPort> pairs = ListeningPairs(row, i);
    if (pairs.empty()) pairs.push_back({0, kProtocols[i].default_port});
    bindings = WriteBinding(bindings, i, pairs.front());
    pairs.erase(pairs.begin());
    extras = WriteExceptionList(extras, i, pairs);
  }
  const std::vector<uint8_t> groups = row.GetBinary(kDomainGroups);
  const std::vector<uint8_t> quota = QuotaBytes(QuotaOfItem(row));
  TBlockBuilder block;
  block.Str(TDomain::kName, row.GetStr(kDomainName))
      .Str(TDomain::kDescription, row.GetStr(kDomainComment))
      .Str(TDomain::kAdminAliases, row.GetStr(kDomainAdminAliases))
      .Str(TDomain::kAdminAddress, row.GetStr(kDomainAdminEmail))
      .Str(TDomain::kScript, row.GetStr(kDomainScript))
      .Str(TDomain::kRedirectHost, row.GetStr(kDomainRedirectHost))
      .Str(TDomain::kRedirectHostName, row.GetStr(kDomainRedirectHostName))
      .Str(TDomain::kRedirectAddress, row.GetStr(kDomainUnknownRedirect))
      .Str(TDomain::kEtrnMasks, row.GetStr(kDomainEtrnMasks))
      .Str(TDomain::kAtrnMasks, row.GetStr(kDomainAtrnMasks))
      .Int(TDomain::kDomainType, row.GetInt(kDomainType))
      .Int(TDomain::kFlags, DomainFlagWord(row))
      .Bytes(TDomain::kBindings, bindings.data(), static_cast<uint32_t>(bindings.size()))
      .Bytes(TDomain::kExceptionLists, extras.data(), static_cast<uint32_t>(extras.size()))
      .Bytes(TDomain::kGroupAccess, groups.data(), static_cast<uint32_t>(groups.size()))
      .Bytes(TDomain::kQuota, quota.data(), static_cast<uint32_t>(quota.size()));
  if (row.GetBool(kDomainReferralContents)) {
    // A referral domain keeps its target where an own domain keeps the key of its users, so
    // the target may change; the kind of contents may not.
    block.Str(TDomain::kUsersParams, row.GetStr(kDomainReferral));
  } else if (!for_update) {
    // A row without a driver GUID uses default_driver.
    TGuid guid;
    if (!row.ReadGuid(kDomainDriver, guid)) guid = default_driver;
    block.Bytes(TDomain::kUsersDriver, &guid, sizeof guid);
  }
  return block.Build();
}

std::optional<std::string> FindPortConflict(const TSepDataContainer& row, TDomains& domains,
                                            const std::string& loaded_name) {
  // First pass: each pair of enabled protocols i < j of the row, so each clash is reported once,
  // naming the lower index first.
  for (int i = 0; i < kProtocolCount; ++i) {
    if (!Enabled(row, i)) continue;
    const std::vector<quillon::TAddressPort> mine = ListeningPairs(row, i);
    for (int j = i + 1; j < kProtocolCount; ++j) {
      if (Enabled(row, j) && SharePair(mine, ListeningPairs(row, j))) {
        return std::string(kProtocols[i].name) + " ports conflict with " + kProtocols[j].name +
               " ports in current domain";
      }
    }
  }
  std::optional<std::string> conflict;
  // The read lock is held for the whole walk over the other domains.
  TReadOperation read(domains);
  domains.ForEach([&](TDomain& other) {
    const std::string other_name = other.Name();
    // Skips the row's own stored record, compared without case; a new row passes an empty name and
    // skips nothing.
    if (CompareTextNoCase(other_name, loaded_name) == 0 && !loaded_name.empty()) return true;
    // The break only leaves the k loop; the j loop's !conflict test then ends the rest for this
    // domain.
    for (int j = 0; j < kProtocolCount && !conflict; ++j) {
      if (!Enabled(row, j)) continue;
      const std::vector<quillon::TAddressPort> mine = ListeningPairs(row, j);
      for (int k = 0; k < kProtocolCount; ++k) {
        // The same protocol of two domains may share its port: the server tells the domains
        // apart by the address the client asks for.
        if (k == j || !other.IsProtocolEnabled(k)) continue;
        if (SharePair(mine, StoredPairs(other, k))) {
          conflict = std::string(kProtocols[j].name) + " ports conflict with " +
                     kProtocols[k].name + " ports in domain \"" + other_name + "\"";
          break;
        }
      }
    }
    // The callback returns true while no conflict is found, as it does for the skipped own record;
    // the answer is read from conflict.
    return !conflict.has_value();
  });
  return conflict;
}

}  // namespace quillon::pages
