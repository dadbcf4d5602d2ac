/*
 * Describes, in one constant table, every data-set type the driver serves: its name, its parent
 * type, how its records are keyed, which tags are text or large fields, which child sets a record
 * owns and the prefix of new set keys. FindRecordKind is the only way in. The driver looks a kind
 * up by type for each data set, and for each child type it must clear.
 */
#include "record_kinds.h"

#include <algorithm>

#include "drivers/driver_abi.h"

namespace quillon::sqldrv {

namespace {

constexpr uint32_t kDomainText[] = {1, 2, 6, 8, 9, 10, 11, 14, 15, 16, 17};
constexpr uint32_t kGroupText[] = {2, 3};
constexpr uint32_t kUserText[] = {1, 2, 3, 5, 6, 8, 10, 12, 13, 15, 16, 18, 23};
// Large tags are the fields whose values the store keeps in large_fields, with an 8-byte stub in
// the record block.
constexpr uint32_t kUserLarge[] = {19, 21, 22};
constexpr uint32_t kFolderText[] = {3, 7};
constexpr uint32_t kMessageLarge[] = {2, 8};
constexpr uint32_t kRuleText[] = {2, 4, 9};
constexpr uint32_t kPatternText[] = {1, 3};
constexpr uint32_t kScheduleText[] = {2};
constexpr uint32_t kEtrnText[] = {3, 4, 6, 7};
constexpr uint32_t kRemotePopText[] = {2, 5, 8, 9, 10, 15, 16};
constexpr uint32_t kRemotePopLarge[] = {22};
constexpr uint32_t kAclText[] = {1};
constexpr uint32_t kAuditText[] = {4, 5};

constexpr int32_t kDomainChildren[] = {kUsers};
constexpr int32_t kUserChildren[] = {kFolders};
// A folder's one parameter key names two sets, its messages' and its access lists', each under its
// own type.
constexpr int32_t kFolderChildren[] = {kMessages, kAcls};

// Domain: tag 6 names the users' set unless the sign bit of tag 3 marks a referral domain.
constexpr ChildLink kDomainLink{6, 3, 0x80000000u, kDomainChildren};
// User: tag 8 names the folders' set unless flag bit 3 (tag 11) marks a referral.
constexpr ChildLink kUserLink{8, 11, 0x8u, kUserChildren};
// Folder: tag 7 names the messages' and access lists' sets unless flag bit 3 (tag 4) is set.
constexpr ChildLink kFolderLink{7, 4, 0x8u, kFolderChildren};

constexpr std::span<const uint32_t> kNoTags;

// A list entry keyed by the text of tag 1, with the key compared upper-cased.
constexpr RecordKind Pattern(int32_t type, const char* name) {
  return {type, name, 0, KeyKind::kText, 1, false, false, kPatternText, kNoTags, nullptr, nullptr};
}

// A numbered list: the 4-byte tag 1 is both the key and the number column, and GetNewKey gives the
// largest number plus one.
constexpr RecordKind Numbered(int32_t type, const char* name, std::span<const uint32_t> text,
                              std::span<const uint32_t> large = kNoTags) {
  return {type, name, 0, KeyKind::kNumber, 1, false, false, text, large, nullptr, nullptr};
}

// A kind with a new-key prefix draws set keys from the counter of that name, so the first key
// GetNewKey gives for USERS is "DOMAIN-1". MESSAGES and ACLS share "FOLDER-", so their keys never
// repeat between them.
constexpr RecordKind kKinds[] = {
    {kDomains, "DOMAINS", 0, KeyKind::kText, 1, false, false, kDomainText, kNoTags, &kDomainLink,
     nullptr},
    {kGroups, "GROUPS", 0, KeyKind::kText, 2, false, true, kGroupText, kNoTags, nullptr, nullptr},
    {kUsers, "USERS", kDomains, KeyKind::kText, 1, false, false, kUserText, kUserLarge, &kUserLink,
     "DOMAIN-"},
    {kFolders, "FOLDERS", kUsers, KeyKind::kText, 3, true, true, kFolderText, kNoTags, &kFolderLink,
     "USER-"},
    {kMessages, "MESSAGES", kFolders, KeyKind::kMessageNumber, 5, true, false, kNoTags,
     kMessageLarge, nullptr, "FOLDER-"},
    Numbered(kIpHostRules, "IP_HOST_RULES", kRuleText),
    Numbered(kAddressRules, "ADDRESS_RULES", kRuleText),
    Pattern(kIpBlackList, "IP_BL"),
    Pattern(kHostBlackList, "HOST_BL"),
    Pattern(kAddrBlackList, "ADDR_BL"),
    Numbered(kSchedules, "SCHEDULES", kScheduleText),
    Numbered(kEtrnAtrns, "ETRN_ATRNS", kEtrnText),
    Pattern(kIpWhiteList, "IP_WL"),
    Pattern(kHostWhiteList, "HOST_WL"),
    Pattern(kAddrWhiteList, "ADDR_WL"),
    Numbered(kRemotePops, "REMOTE_POPS", kRemotePopText, kRemotePopLarge),
    {kAcls, "ACLS", kFolders, KeyKind::kText, 1, false, false, kAclText, kNoTags, nullptr,
     "FOLDER-"},
    {kMsgAudits, "MSG_AUDITS", 0, KeyKind::kNone, 0, true, false, kAuditText, kNoTags, nullptr,
     nullptr},
};

bool Contains(std::span<const uint32_t> tags, uint32_t tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

}  // namespace

bool RecordKind::IsText(uint32_t tag) const {
  return Contains(text_tags, tag);
}

bool RecordKind::IsLarge(uint32_t tag) const {
  return Contains(large_tags, tag);
}

// The first entry of the type wins; a type the table lacks gives nullptr, which GetDataSetHandle
// refuses with a log line.
const RecordKind* FindRecordKind(int32_t type) {
  for (const RecordKind& kind : kKinds) {
    if (kind.type == type) return &kind;
  }
  return nullptr;
}

}  // namespace quillon::sqldrv
