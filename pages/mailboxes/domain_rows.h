#pragma once
// A domain as a row of the domains page: the keys of its container, filling one from a stored
// domain, the defaults of a new domain, the record block saved from one, and the check that
// the ports it listens on do not clash with each other or with other domains'.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editing/containers/sep_data_container.h"
#include "foundation/guid.h"
#include "model/domain.h"

namespace quillon::pages {

enum TDomainKey : int32_t {
  kDomainName = 1,  // S ASCII, W display
  kDomainType = 3,  // I type 0 to 3, S its name
  kDomainComment = 6,
  kDomainFlags = 7,      // I the flag word as loaded
  kDomainReferral = 13,  // S ASCII, W display
  kDomainGroups = 15,    // bytes: the group access list
  kDomainAdminAliases = 39,
  kDomainAdminEmail = 40,  // S, W
  kDomainScript = 41,
  kDomainRedirectHost = 42,      // S, W
  kDomainRedirectHostName = 43,  // S, W
  kDomainUnknownRedirect = 44,   // S, W the address; B unknown users are redirected
  kDomainEtrnMasks = 45,
  kDomainAtrnMasks = 46,
  kDomainEtrnEnabled = 47,
  kDomainAtrnEnabled = 48,
  kDomainReferralContents = 49,  // B
  kDomainEtrnNeedsAuth = 50,
  kDomainDriver = 52,  // 16 bytes: the driver of the domain's users
  kDomainUnknownRemote = 60,
};

// The keys of a protocol's sub-container (one per protocol, under its index): flag 0 enabled,
// 54 the address (S dotted text, I value), 55 the port (S text, I value), 56 the additional
// address and port pairs in their text form.
inline constexpr int32_t kProtocolEnabled = 0;
inline constexpr int32_t kProtocolAddress = 54;
inline constexpr int32_t kProtocolPort = 55;
inline constexpr int32_t kProtocolExtra = 56;

inline constexpr const char* kDefaultAdminAliases = "postmaster;hostmaster;webmaster;MAILER_DAEMON";

void FillDomainRow(TDomain& domain, TSepDataContainer& row);
void InitNewDomain(TSepDataContainer& row);

// The protocol's sub-container (made on first use).
TSepDataContainer& ProtocolOf(TSepDataContainer& row, int index);
const TSepDataContainer* ProtocolOf(const TSepDataContainer& row, int index);

// The flag word the row stands for: the enabled protocols and the domain's switches; no other
// bit.
int32_t DomainFlagWord(const TSepDataContainer& row);

// The record block of the row. The users' driver is the row's (key 52) or, when it holds none,
// default_driver; a referral domain gets its target instead. With for_update the fields that
// are fixed once the domain exists (where its users live) are left out.
std::vector<uint8_t> DomainBlock(const TSepDataContainer& row, const TGuid& default_driver,
                                 bool for_update);

// The address and port pairs a protocol of the row listens on: the main one and the additional
// ones.
std::vector<quillon::TAddressPort> ListeningPairs(const TSepDataContainer& row, int index);

// The first clash of two enabled protocols of the row ("POP3 ports conflict with SMTP ports in
// current domain"), or of a protocol of the row with another protocol of another domain of the
// set (... in domain "name"); the domain stored as loaded_name is the row itself. Addresses are
// compared as the unsigned values they are.
std::optional<std::string> FindPortConflict(const TSepDataContainer& row, TDomains& domains,
                                            const std::string& loaded_name);

}  // namespace quillon::pages
