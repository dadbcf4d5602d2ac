/*
 * Builds, for each kind of record, the table of fields the console lists, shows and edits. Each
 * TField<R> holds a name, a help text, an access level and a get and set pair: get turns the
 * record's tagged value into a TCell, and set parses text back into it. The builder templates make
 * read-write fields whose functions capture their tag and name by value. Listed, AddOnly and
 * ReadOnly take a field and return an adjusted copy, so they wrap a builder's result. Each public
 * accessor builds its table once, in a function-local static on its first call, and then returns
 * that same table.
 */
#include "tools/tellwinctl/record_fields.h"

#include <cstdint>

#include "drivers/driver_guid.h"
#include "foundation/ascii_text.h"
#include "model/protocol_bindings.h"
#include "tools/tellwinctl/errors.h"
#include "tools/tellwinctl/text_forms.h"
#include "tools/tellwinctl/value_forms.h"

namespace quillon::tellwinctl {

namespace {

// A named value of a field that holds one of a few numbers.
struct TChoice {
  std::string name;
  int32_t value;
};

// Numbers the names by their position: DomainTypeNames gives ordinary=0, backup=1, etrn-atrn=2 and
// relay=3.
std::vector<TChoice> IndexChoices(const std::vector<std::string>& names) {
  std::vector<TChoice> choices;
  for (size_t i = 0; i < names.size(); ++i) choices.push_back({names[i], static_cast<int32_t>(i)});
  return choices;
}

// The first choice with that value names it. A value no choice has is shown as its plain number,
// so an unexpected stored value still shows.
TCell ChoiceCell(const std::vector<TChoice>& choices, int32_t value) {
  for (const TChoice& choice : choices) {
    if (choice.value == value) return TCell::Text(choice.name);
  }
  return TCell::Number(value);
}

// A name of the choices, or one of their numbers.
int32_t ParseChoiceValue(std::string_view text, const std::vector<TChoice>& choices,
                         std::string_view field) {
  // Digits that equal a choice's value are taken as that value; for unknown-users, "1" gives 1.
  // Any other text, including digits that match no value such as "5", is looked up as a name. The
  // names are collected in the order of the choices, so the index ParseChoice returns picks the
  // same entry.
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (digits) {
    const int32_t number = ParseInt(text, field);
    for (const TChoice& choice : choices) {
      if (choice.value == number) return number;
    }
  }
  std::vector<std::string> names;
  for (const TChoice& choice : choices) names.push_back(choice.name);
  return choices[static_cast<size_t>(ParseChoice(text, names, field))].value;
}

const std::vector<TChoice>& AuthMethodChoices() {
  // Built once, from AuthMethodName for each number from 0 to 7.
  static const std::vector<TChoice> choices = [] {
    std::vector<TChoice> list;
    for (int32_t i = 0; i < 8; ++i) list.push_back({AuthMethodName(i), i});
    return list;
  }();
  return choices;
}

TDrvList* DriversOf(TCustomRecord& record) {
  // Without an owner there is no driver list, and nullptr is passed on to FormatDriver and
  // ParseDriver.
  return record.Owner() != nullptr ? record.Owner()->Drivers() : nullptr;
}

// A read-write field with its name and help; the builders fill in the rest.
template <typename R>
TField<R> NewField(std::string name, std::string help,
                   TFieldAccess access = TFieldAccess::kReadWrite) {
  // The access defaults to read-write; get and set are left for the caller to fill in.
  TField<R> field;
  field.name = std::move(name);
  field.help = std::move(help);
  field.access = access;
  return field;
}

// --- Builders. Each returns a read-write field; the modifiers below adjust it.

template <typename R>
TField<R> Text(std::string name, uint32_t tag, std::string help) {
  TField<R> field = NewField<R>(name, std::move(help));
  // Stored text is converted from the record's ANSI form to UTF-8 for display. The setter converts
  // it back and passes the field name along for its error message.
  field.get = [tag](R& r) { return TCell::Text(Utf8FromAnsi(r.GetStr(tag))); };
  field.set = [tag, name](R& r, std::string_view value) {
    r.SetStr(tag, AnsiFromUtf8(value, name));
  };
  return field;
}

template <typename R>
TField<R> Int(std::string name, uint32_t tag, std::string help) {
  TField<R> field = NewField<R>(name, std::move(help));
  field.get = [tag](R& r) { return TCell::Number(r.GetInt(tag)); };
  // ParseInt gets the field name for its error; the value is stored as the tag's integer.
  field.set = [tag, name](R& r, std::string_view value) { r.SetInt(tag, ParseInt(value, name)); };
  return field;
}

template <typename R>
TField<R> Bit(std::string name, uint32_t tag, int bit, std::string help) {
  TField<R> field = NewField<R>(name, std::move(help));
  // Reads and sets one bit of the tag's word; the other bits stay as they are.
  field.get = [tag, bit](R& r) { return TCell::Bool(r.GetBit(tag, bit)); };
  field.set = [tag, bit, name](R& r, std::string_view value) {
    r.SetBit(tag, bit, ParseBool(value, name));
  };
  return field;
}

template <typename R>
TField<R> Choice(std::string name, uint32_t tag, std::vector<TChoice> choices, std::string help) {
  TField<R> field = NewField<R>(name, std::move(help));
  // Each lambda holds its own copy of the choices, so the list passed in need not outlive the
  // field.
  field.get = [tag, choices](R& r) { return ChoiceCell(choices, r.GetInt(tag)); };
  field.set = [tag, choices, name](R& r, std::string_view value) {
    r.SetInt(tag, ParseChoiceValue(value, choices, name));
  };
  return field;
}

// One bit of a word shown as one of two names.
template <typename R>
TField<R> BitChoice(std::string name, uint32_t tag, int bit, std::string off, std::string on,
                    std::string help) {
  TField<R> field = NewField<R>(name, std::move(help));
  // off maps to 0 and on to 1. For the ETRN/ATRN kind, "ATRN" or "1" sets the bit, and "ETRN" or
  // "0" clears it.
  const std::vector<TChoice> choices = {{off, 0}, {on, 1}};
  field.get = [tag, bit, choices](R& r) { return ChoiceCell(choices, r.GetBit(tag, bit) ? 1 : 0); };
  field.set = [tag, bit, choices, name](R& r, std::string_view value) {
    r.SetBit(tag, bit, ParseChoiceValue(value, choices, name) == 1);
  };
  return field;
}

template <typename R>
TField<R> Time(std::string name, uint32_t tag, std::string help) {
  TField<R> field = NewField<R>(name, std::move(help));
  field.get = [tag](R& r) {
    // The stored integer is read as an unsigned time. When FormatTime gives nothing, the cell is
    // null rather than empty text.
    const std::optional<std::string> text = FormatTime(static_cast<uint32_t>(r.GetInt(tag)));
    return text ? TCell::Text(*text) : TCell::Null();
  };
  field.set = [tag, name](R& r, std::string_view value) { r.SetInt(tag, ParseTime(value, name)); };
  return field;
}

template <typename R>
TField<R> TimeOfDay(std::string name, uint32_t tag, std::string help) {
  TField<R> field = NewField<R>(name, std::move(help));
  field.get = [tag](R& r) { return TCell::Text(FormatTimeOfDay(r.GetInt(tag))); };
  field.set = [tag, name](R& r, std::string_view value) {
    r.SetInt(tag, ParseTimeOfDay(value, name));
  };
  return field;
}

template <typename R>
TField<R> NumberList(std::string name, uint32_t tag, std::string help) {
  TField<R> field = NewField<R>(name, std::move(help));
  field.get = [tag](R& r) {
    // The tag holds bytes, which are decoded into numbers and written as text; the setter encodes
    // the parsed list back into bytes.
    return TCell::Text(FormatNumberList(ReadNumberList(r.GetBytes(tag))));
  };
  field.set = [tag, name](R& r, std::string_view value) {
    r.SetBytes(tag, NumberListBytes(ParseNumberList(value, name)));
  };
  return field;
}

template <typename R>
TField<R> Letters(std::string name, uint32_t tag, std::string_view letters, std::string help) {
  TField<R> field = NewField<R>(name, std::move(help));
  field.get = [tag, letters](R& r) {
    // The tag's integer is a set of bits, one per letter of letters. The setter parses the letters
    // back and stores the set as a signed value.
    return TCell::Text(FormatLetters(static_cast<uint32_t>(r.GetInt(tag)), letters));
  };
  field.set = [tag, letters, name](R& r, std::string_view value) {
    r.SetInt(tag, static_cast<int32_t>(ParseLetters(value, letters, name)));
  };
  return field;
}

template <typename R>
TField<R> GroupAccess(std::string name, uint32_t tag, std::string_view letters, std::string help) {
  TField<R> field = NewField<R>(name, std::move(help));
  field.get = [tag, letters](R& r) {
    // As with NumberList, the pairs live in the tag's bytes and are decoded and encoded through
    // the group access list helpers.
    return TCell::Text(FormatGroupAccess(ReadGroupAccessList(r.GetBytes(tag)), letters));
  };
  field.set = [tag, letters, name](R& r, std::string_view value) {
    r.SetBytes(tag, GroupAccessListBytes(ParseGroupAccess(value, letters, name)));
  };
  return field;
}

template <typename R>
TField<R> Quota(std::string name, uint32_t tag, std::string help) {
  TField<R> field = NewField<R>(name, std::move(help));
  // The quota lives in the tag's bytes in the same way and is converted through ReadQuota and
  // QuotaBytes.
  field.get = [tag](R& r) { return TCell::Text(FormatQuota(ReadQuota(r.GetBytes(tag)))); };
  field.set = [tag, name](R& r, std::string_view value) {
    r.SetBytes(tag, QuotaBytes(ParseQuota(value, name)));
  };
  return field;
}

// The driver of a record's own contents: its name, or its GUID when no loaded driver has it;
// empty when the record has none.
template <typename R>
TField<R> Driver(std::string name, uint32_t tag, std::string help) {
  // Add-only, so the driver is given when the record is added. The setter needs the owner's driver
  // list to turn the text into a GUID.
  TField<R> field = NewField<R>(name, std::move(help), TFieldAccess::kAddOnly);
  field.get = [tag](R& r) {
    const std::optional<TGuid> guid = r.FindGuid(tag);
    return TCell::Text(guid ? FormatDriver(*guid, DriversOf(r)) : "");
  };
  field.set = [tag, name](R& r, std::string_view value) {
    r.SetGuid(tag, ParseDriver(value, DriversOf(r), name));
  };
  return field;
}

// A secret read and written through the record class, which scrambles it.
template <typename R>
TField<R> Password(std::string name, std::string help) {
  TField<R> field = NewField<R>(name, std::move(help));
  // This is the only builder that sets the secret flag. The value goes through Password and
  // SetPassword, not through a tag.
  field.secret = true;
  field.get = [](R& r) { return TCell::Text(Utf8FromAnsi(r.Password())); };
  field.set = [name](R& r, std::string_view value) { r.SetPassword(AnsiFromUtf8(value, name)); };
  return field;
}

// The referral of a domain, user or folder: the target in `target_tag` while the referral bit
// is set, empty for own contents. The kind of contents is chosen when the record is added; a
// stored referral may only be pointed elsewhere.
template <typename R>
TField<R> Referral(std::string name, uint32_t flags_tag, int bit, uint32_t target_tag,
                   std::string help) {
  TField<R> field = NewField<R>(name, std::move(help));
  field.get = [flags_tag, bit, target_tag](R& r) {
    return TCell::Text(r.GetBit(flags_tag, bit) ? Utf8FromAnsi(r.GetStr(target_tag)) : "");
  };
  field.set = [flags_tag, bit, target_tag, name](R& r, std::string_view value) {
    // A record counts as stored when its handle is nonzero. On a stored record whose bit is clear,
    // a non-empty value throws. On one whose bit is set, a new target is accepted, but an empty
    // value throws.
    const bool stored = r.Handle() != 0;
    const bool was_referral = r.GetBit(flags_tag, bit);
    if (stored && was_referral != !value.empty()) {
      throw TUsageError(name +
                        ": whether a stored record has own contents or is a referral "
                        "can't be changed");
    }
    // On a new record, an empty value clears the bit and leaves the target text as it was; a
    // non-empty one sets both.
    r.SetBit(flags_tag, bit, !value.empty());
    if (!value.empty()) r.SetStr(target_tag, AnsiFromUtf8(value, name));
  };
  return field;
}

template <typename R>
TField<R> Listed(TField<R> field) {
  // Marks the field for the list view; no builder sets this.
  field.in_list = true;
  return field;
}

template <typename R>
TField<R> AddOnly(TField<R> field) {
  field.access = TFieldAccess::kAddOnly;
  return field;
}

template <typename R>
TField<R> ReadOnly(TField<R> field) {
  field.access = TFieldAccess::kReadOnly;
  // The setter is removed as well, so nothing reached through the table can write the field.
  field.set = nullptr;
  return field;
}

// A field computed from the record by `get`, with no setter.
template <typename R>
TField<R> Computed(std::string name, std::string help, std::function<TCell(R&)> get) {
  // Read-only from the start, and set is never assigned.
  TField<R> field = NewField<R>(name, std::move(help), TFieldAccess::kReadOnly);
  field.get = std::move(get);
  return field;
}

// --- Domains.

const std::vector<TChoice>& UnknownUserChoices() {
  // These numbers are not stored; the unknown-users field maps them onto two domain flags.
  static const std::vector<TChoice> choices = {{"reject", 0}, {"remote", 1}, {"redirect", 2}};
  return choices;
}

std::vector<std::string> ProtocolNames() {
  std::vector<std::string> names;
  // In kProtocols order, so an index ParseChoice returns over these names is a protocol index.
  for (const TProtocolInfo& protocol : kProtocols) names.push_back(protocol.name);
  return names;
}

std::string FormatProtocols(TDomain& domain) {
  std::string out;
  // The names of the enabled protocols joined by ","; empty when none is enabled.
  for (int i = 0; i < kProtocolCount; ++i) {
    if (!domain.IsProtocolEnabled(i)) continue;
    if (!out.empty()) out += ',';
    out += kProtocols[i].name;
  }
  return out;
}

void SetProtocols(TDomain& domain, std::string_view value) {
  // Every protocol starts disabled, so a list enables exactly the protocols it names and disables
  // the rest. Only "all" and "none" are compared in lower case, and empty parts, such as the
  // middle of "POP3,,SMTP", are skipped.
  bool enable[kProtocolCount] = {};
  const std::string text = LowerAscii(value);
  if (text == "all") {
    std::fill(std::begin(enable), std::end(enable), true);
  } else if (text != "none" && !text.empty()) {
    const std::vector<std::string> names = ProtocolNames();
    size_t start = 0;
    for (size_t i = 0; i <= value.size(); ++i) {
      if (i == value.size() || value[i] == ',') {
        const std::string_view part = value.substr(start, i - start);
        if (!part.empty()) enable[ParseChoice(part, names, "protocols")] = true;
        start = i + 1;
      }
    }
  }
  // Every protocol is written, not only the ones whose state changed.
  for (int i = 0; i < kProtocolCount; ++i) domain.SetProtocolEnabled(i, enable[i]);
}

std::string FormatBindings(TDomain& domain) {
  std::string out;
  for (int i = 0; i < kProtocolCount; ++i) {
    if (!out.empty()) out += ',';
    const uint32_t address = domain.ProtocolAddr(i);
    // Every protocol appears, with an address of 0 shown as "*"; for example "SMTP=*:25".
    out += std::string(kProtocols[i].name) + "=" + (address == 0 ? "*" : FormatAddress(address)) +
           ":" + std::to_string(domain.ProtocolPort(i));
  }
  return out;
}

// "PROTOCOL=ADDRESS:PORT" entries joined by ","; the protocols not named keep their binding.
void SetBindings(TDomain& domain, std::string_view value) {
  const std::vector<std::string> names = ProtocolNames();
  size_t start = 0;
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i != value.size() && value[i] != ',') continue;
    const std::string_view part = value.substr(start, i - start);
    start = i + 1;
    if (part.empty()) continue;
    const size_t equals = part.find('=');
    // The last ":" splits off the port and must come after the "=", so "SMTP:25" fails this check.
    const size_t colon = part.rfind(':');
    if (equals == std::string_view::npos || colon == std::string_view::npos || colon < equals)
      throw TUsageError("invalid value '" + std::string(part) +
                        "' for bindings: PROTOCOL=ADDRESS:PORT is expected, e.g. SMTP=*:25");
    const int index = ParseChoice(part.substr(0, equals), names, "bindings");
    std::string address(part.substr(equals + 1, colon - equals - 1));
    if (address == "*" || address.empty()) address = "*.*.*.*";
    // The address and port reader of the exception lists takes the same two parts.
    std::vector<TAddressPort> parsed;
    try {
      parsed = ParseAddressPortList(address + " : " + std::string(part.substr(colon + 1)));
    } catch (const std::exception&) {
      throw TUsageError("invalid value '" + std::string(part) +
                        "' for bindings: a dotted IPv4 address or * and a port 0 to 65535 are "
                        "expected");
    }
    // Anything other than exactly one address and port is refused.
    if (parsed.size() != 1)
      throw TUsageError("invalid value '" + std::string(part) + "' for bindings");
    domain.SetProtocolAddr(index, parsed[0].address);
    domain.SetProtocolPort(index, parsed[0].port);
  }
}

TFieldTable<TDomain> MakeDomainFields() {
  using D = TDomain;
  // The type numbers follow the order of DomainTypeNames.
  std::vector<TChoice> types = IndexChoices(DomainTypeNames());
  // The order of this table is the order the fields are shown in.
  TFieldTable<D> fields = {
      Listed(Text<D>("name", D::kName, "domain name")),
      Listed(Choice<D>("type", D::kDomainType, types, "ordinary, backup, etrn-atrn or relay")),
      Listed(Text<D>("comment", D::kDescription, "text shown next to the name")),
      Listed(Referral<D>("referral", D::kFlags, D::kReferral, D::kUsersParams,
                         "the domain whose users this one shares; empty for own contents")),
      Driver<D>("users-driver", D::kUsersDriver, "driver that holds the users (own contents)"),
  };
  TField<D> protocols =
      NewField<D>("protocols", "enabled protocols, e.g. POP3,SMTP,IMAP; all or none");
  protocols.get = [](D& d) { return TCell::Text(FormatProtocols(d)); };
  // SetProtocols and SetBindings already have the setter's signature, so they are assigned
  // directly.
  protocols.set = SetProtocols;
  fields.push_back(protocols);
  TField<D> bindings = NewField<D>("bindings",
                                   "address and port per protocol, e.g. "
                                   "SMTP=*:25,IMAP=10.0.0.1:143; the protocols not named keep "
                                   "theirs");
  bindings.get = [](D& d) { return TCell::Text(FormatBindings(d)); };
  bindings.set = SetBindings;
  fields.push_back(bindings);
  TField<D> unknown = NewField<D>("unknown-users", "reject, remote (treat as remote) or redirect");
  unknown.get = [](D& d) {
    // When both flags are set, the redirect flag wins and get gives 2.
    const int32_t choice = d.Flag(D::kRedirectUnknownUsers) ? 2
                           : d.Flag(D::kUnknownUsersRemote) ? 1
                                                            : 0;
    return ChoiceCell(UnknownUserChoices(), choice);
  };
  unknown.set = [](D& d, std::string_view value) {
    // remote sets one flag and redirect the other; reject clears both.
    const int32_t choice = ParseChoiceValue(value, UnknownUserChoices(), "unknown-users");
    d.SetFlag(D::kUnknownUsersRemote, choice == 1);
    d.SetFlag(D::kRedirectUnknownUsers, choice == 2);
  };
  fields.push_back(unknown);
  fields.push_back(Text<D>("redirect-address", D::kRedirectAddress,
                           "address that unknown users are redirected to"));
  fields.push_back(Text<D>("redirect-host", D::kRedirectHost, "redirect host"));
  fields.push_back(Text<D>("redirect-host-name", D::kRedirectHostName,
                           "host name that replaces the domain name when redirecting"));
  fields.push_back(Text<D>("admin-aliases", D::kAdminAliases, "administrator aliases"));
  fields.push_back(Text<D>("admin-address", D::kAdminAddress, "administrator e-mail address"));
  fields.push_back(Bit<D>("etrn", D::kFlags, D::kEtrnEnabled, "ETRN enabled"));
  fields.push_back(
      Bit<D>("etrn-auth", D::kFlags, D::kEtrnNeedsAuth, "ETRN requires authentication"));
  fields.push_back(Bit<D>("atrn", D::kFlags, D::kAtrnEnabled, "ATRN enabled"));
  fields.push_back(Text<D>("etrn-masks", D::kEtrnMasks, "ETRN IP masks"));
  fields.push_back(Text<D>("atrn-masks", D::kAtrnMasks, "ATRN IP masks"));
  fields.push_back(GroupAccess<D>("group-access", D::kGroupAccess, kGroupRightsLetters,
                                  "group:rights pairs, rights as AuamEOS with - for a right not "
                                  "given"));
  fields.push_back(Quota<D>("quota", D::kQuota,
                            "enabled limits as limit=value, e.g. account-size=1048576; none"));
  fields.push_back(Text<D>("script", D::kScript, "script"));
  return fields;
}

// --- Users.

const std::vector<TChoice>& UserTypeChoices() {
  // Numbered by the record's own type constants, not by position.
  static const std::vector<TChoice> choices = {{"Ordinary", TUser::kOrdinary},
                                               {"MailList", TUser::kMailListType},
                                               {"Aliases", TUser::kAliasesType}};
  return choices;
}

// A weight index of the user's mail sending rights, at bit `shift` of tag 26.
TField<TUser> SendingWeight(std::string name, int shift, std::string help) {
  TField<TUser> field = NewField<TUser>(name, std::move(help));
  field.get = [shift](TUser& u) {
    // Each weight is a 3-bit index. Example: with shift 3 and rights 0b101010, the relay index is
    // (rights >> 3) & 7 = 5.
    return TCell::Text(FormatWeight(u.SendingRights() >> shift & 7));
  };
  field.set = [shift, name](TUser& u, std::string_view value) {
    const int index = ParseWeight(value, name);
    // Clears only the three bits at shift and puts the new index there, leaving the other weight
    // and bits as they were. Setting relay index 2 into 0b101010 gives 0b000010 | 0b010000 =
    // 0b010010.
    u.SetSendingRights((u.SendingRights() & ~(7 << shift)) | index << shift);
  };
  return field;
}

TFieldTable<TUser> MakeUserFields() {
  using U = TUser;
  // password is the one field here with the secret flag. has-sieve is true when the Sieve source
  // has a length above zero, and it has no setter.
  TFieldTable<U> fields = {
      Listed(Text<U>("name", U::kName, "user name")),
      Listed(Text<U>("fullname", U::kFullName, "full name")),
      Listed(Choice<U>("type", U::kUserType, UserTypeChoices(), "Ordinary, MailList or Aliases")),
      Listed(Text<U>("comment", U::kComment, "comment")),
      Password<U>("password", "password; '-' reads it from the terminal or standard input"),
      Listed(Referral<U>("referral", U::kFlags, U::kReferral, U::kFoldersParams,
                         "user@domain whose mailbox this user shares; empty for own contents")),
      Driver<U>("folders-driver", U::kFoldersDriver, "driver that holds the folders"),
      Text<U>("inbox", U::kInbox, "name of the inbox folder"),
      Text<U>("maillist", U::kMailList, "mail list members"),
      Text<U>("maillist-owner", U::kMailListOwner, "mail list owner"),
      Text<U>("aliases", U::kAliases, "aliases"),
      NumberList<U>("groups", U::kGroups, "numbers of the groups the user belongs to"),
      Choice<U>("auth-method", U::kAuthMethod, AuthMethodChoices(), "authentication method"),
      Text<U>("cc-in", U::kCcIn, "copy of incoming mail to"),
      Text<U>("cc-out", U::kCcOut, "copy of outgoing mail to"),
      Bit<U>("group-mates-only", U::kFlags, U::kGroupMatesOnly,
             "accept mail only from group mates"),
      Bit<U>("hardware-auth", U::kFlags, U::kHardwareAuth, "hardware authentication"),
      Bit<U>("expiration-enabled", U::kFlags, U::kExpirationEnabled, "the account expires"),
      Time<U>("expiration", U::kExpiration, "expiration time, yyyy-mm-dd [hh:mm:ss] UTC"),
      Bit<U>("sending-rights", U::kFlags, U::kSendingRightsSet,
             "the weights below limit the user's mail sending"),
      SendingWeight("local-weight", 0, "weight of local delivery, -4 to +4"),
      SendingWeight("relay-weight", 3, "weight of relay delivery, -4 to +4"),
      Quota<U>("quota", U::kQuota, "enabled limits as limit=value, e.g. message-count=1000; none"),
      Computed<U>("has-sieve", "whether the user has a Sieve script",
                  [](U& u) { return TCell::Bool(u.LargeFieldLength(U::kSieveSource) > 0); }),
  };
  return fields;
}

// --- Rules and lists.

TField<TRule> RuleWeight(std::string name, TRule::WeightSlot slot, std::string help) {
  TField<TRule> field = NewField<TRule>(name, std::move(help));
  // The slot picks which weight of the rule is read or written; the parsed index replaces only
  // that slot.
  field.get = [slot](TRule& r) { return TCell::Text(FormatWeight(r.WeightIndex(slot))); };
  field.set = [slot, name](TRule& r, std::string_view value) {
    r.SetWeightIndex(slot, ParseWeight(value, name));
  };
  return field;
}

TFieldTable<TRule> RuleFields(bool ip_host) {
  using R = TRule;
  // The number is add-only: it may be given on add and is never changed afterwards. The four
  // fields here open both kinds of rule table.
  TFieldTable<R> fields = {
      Listed(
          AddOnly(Int<R>("number", R::kNumber, "rule number; given by the server when left out"))),
      Listed(Text<R>("pattern", R::kPattern, "pattern, or a file of patterns with from-file")),
      Listed(RuleWeight("local-weight", R::kLocalDelivery, "weight of local delivery, -4 to +4")),
      Listed(RuleWeight("relay-weight", R::kRelayDelivery, "weight of relay delivery, -4 to +4")),
  };
  // IP and host rules get per-protocol weights and test-as-ip; the other rules get the
  // authentication and path tests instead.
  if (ip_host) {
    fields.push_back(RuleWeight("smtp-weight", R::kSmtp, "SMTP weight, -4 to +4"));
    fields.push_back(RuleWeight("pop3-weight", R::kPop3, "POP3 weight, -4 to +4"));
    fields.push_back(RuleWeight("imap-weight", R::kImap, "IMAP weight, -4 to +4"));
    fields.push_back(Bit<R>("test-as-ip", R::kWeights, R::kTestAsIpAddress,
                            "test the pattern as an IP address"));
  } else {
    fields.push_back(
        Bit<R>("auth-required", R::kWeights, R::kAuthRequired, "authentication required"));
    fields.push_back(Bit<R>("test-mail-from", R::kWeights, R::kTestReversePath,
                            "test the reverse path (MAIL FROM)"));
    fields.push_back(Bit<R>("test-rcpt-to", R::kWeights, R::kTestForwardPath,
                            "test the forward path (RCPT TO)"));
  }
  fields.push_back(Text<R>("error-text", R::kErrorText, "error returned when the rule refuses"));
  // from-file and wildcards are bits of the same pattern-flags word, so setting one leaves the
  // other as it was.
  fields.push_back(
      Bit<R>("from-file", R::kPatternFlags, kPatternFromFileBit, "the pattern names a file"));
  fields.push_back(Listed(Bit<R>("wildcards", R::kPatternFlags, kPatternWildcardsBit,
                                 "wildcards (* and ?) instead of a regular expression")));
  fields.push_back(Listed(Text<R>("comment", R::kComment, "comment")));
  return fields;
}

TFieldTable<TPattern> MakePatternFields() {
  using P = TPattern;
  // The same pattern bits as the rules, all four fields listed.
  return {
      Listed(Text<P>("pattern", P::kPattern, "pattern, or a file of patterns with from-file")),
      Listed(Bit<P>("wildcards", P::kFlags, kPatternWildcardsBit,
                    "wildcards (* and ?) instead of a regular expression")),
      Listed(Bit<P>("from-file", P::kFlags, kPatternFromFileBit, "the pattern names a file")),
      Listed(Text<P>("comment", P::kComment, "comment")),
  };
}

// --- Schedules and jobs.

const std::vector<std::string>& DayNames() {
  // The day numbers 0 to 6 of the days field index this list, so 0 is "sun".
  static const std::vector<std::string> names = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  return names;
}

TField<TSchedule> ScheduleDays() {
  TField<TSchedule> field = NewField<TSchedule>("days", "weekdays, e.g. mon,tue,fri; all or none");
  field.get = [](TSchedule& s) {
    std::string out;
    for (int day = 0; day < 7; ++day) {
      if (!s.DayEnabled(day)) continue;
      if (!out.empty()) out += ',';
      out += DayNames()[static_cast<size_t>(day)];
    }
    return TCell::Text(out);
  };
  field.set = [](TSchedule& s, std::string_view value) {
    // The same rules as SetProtocols: days not named are cleared, and "all" and "none" are
    // compared in lower case.
    bool on[7] = {};
    const std::string text = LowerAscii(value);
    if (text == "all") {
      std::fill(std::begin(on), std::end(on), true);
    } else if (text != "none" && !text.empty()) {
      size_t start = 0;
      for (size_t i = 0; i <= value.size(); ++i) {
        if (i == value.size() || value[i] == ',') {
          const std::string_view part = value.substr(start, i - start);
          if (!part.empty()) on[ParseChoice(part, DayNames(), "days")] = true;
          start = i + 1;
        }
      }
    }
    for (int day = 0; day < 7; ++day) s.SetDayEnabled(day, on[day]);
  };
  return field;
}

TFieldTable<TSchedule> MakeScheduleFields() {
  using S = TSchedule;
  // between-only is a bit in the S::kDays word; mode is stored as 0, 1 or 2.
  return {
      Listed(AddOnly(
          Int<S>("number", S::kNumber, "schedule number; given by the server when left out"))),
      Listed(Text<S>("name", S::kName, "name")),
      Listed(Choice<S>("mode", S::kMode, {{"once", 0}, {"interval", 1}, {"disabled", 2}},
                       "once (at once-at), interval (every interval seconds) or disabled")),
      Listed(ScheduleDays()),
      Listed(TimeOfDay<S>("once-at", S::kOnceAt, "time of day (UTC) of mode once")),
      Listed(Int<S>("interval", S::kInterval, "seconds between runs of mode interval")),
      Bit<S>("between-only", S::kDays, S::kBetweenOnlyBit,
             "mode interval runs only between between-start and between-end"),
      TimeOfDay<S>("between-start", S::kBetweenStart, "start of the between period (UTC)"),
      TimeOfDay<S>("between-end", S::kBetweenEnd, "end of the between period (UTC)"),
  };
}

TFieldTable<TEtrnAtrn> MakeEtrnAtrnFields() {
  using E = TEtrnAtrn;
  // The kind maps ATRN to the set kAtrn bit and ETRN to the cleared one.
  return {
      Listed(
          AddOnly(Int<E>("number", E::kNumber, "job number; given by the server when left out"))),
      Listed(BitChoice<E>("kind", E::kFlags, E::kAtrn, "ETRN", "ATRN", "ETRN or ATRN")),
      Listed(Text<E>("host", E::kHost, "host")),
      Listed(Text<E>("parameters", E::kParameters, "the domains to ask for")),
      Bit<E>("authenticate", E::kFlags, E::kAuthenticate, "authenticate on the server"),
      Choice<E>("auth-method", E::kAuthMethod, AuthMethodChoices(), "authentication method"),
      Text<E>("user", E::kUserName, "user name"),
      Password<E>("password", "password; '-' reads it from the terminal or standard input"),
      Listed(NumberList<E>("schedules", E::kSchedules, "numbers of the schedules that run it")),
  };
}

TFieldTable<TRemotePop> MakeRemotePopFields() {
  using P = TRemotePop;
  TField<P> connection = NewField<P>("connection",
                                     "regular, secure (STARTTLS on the regular port) or "
                                     "secure-port (SSL/TLS on a dedicated port)");
  // Static, so the captureless lambdas below can refer to it.
  static const std::vector<TChoice> kConnections = {{"regular", P::kRegular},
                                                    {"secure", P::kSecureRegularPort},
                                                    {"secure-port", P::kSecureDedicatedPort}};
  connection.get = [](P& p) { return ChoiceCell(kConnections, p.Connection()); };
  connection.set = [](P& p, std::string_view value) {
    p.SetConnection(ParseChoiceValue(value, kConnections, "connection"));
  };
  // connection is in the table but not listed; it is placed after port.
  return {
      Listed(
          AddOnly(Int<P>("number", P::kNumber, "job number; given by the server when left out"))),
      Listed(Text<P>("name", P::kName, "name")),
      Listed(Choice<P>("mode", P::kMode,
                       {{"account", P::kRemoteAccount}, {"domain", P::kDomainPop}},
                       "account (a remote account) or domain (domain POP)")),
      Listed(Text<P>("server", P::kServer, "server")),
      Listed(Int<P>("port", P::kPort, "port")),
      connection,
      Choice<P>("auth-method", P::kAuthMethod, AuthMethodChoices(), "authentication method"),
      Listed(Text<P>("user", P::kUserName, "user name")),
      Password<P>("password", "password; '-' reads it from the terminal or standard input"),
      Listed(Text<P>("forward-to", P::kForwardTo, "forward to (address)")),
      Text<P>("copy-to", P::kCopyTo, "copy-to addresses"),
      Bit<P>("parse-received", P::kFlags, P::kParseReceived, "parse the Received: field"),
      Bit<P>("parse-header-fields", P::kFlags, P::kParseFields,
             "parse the header fields of header-fields"),
      Text<P>("header-fields", P::kParsedFields, "header fields to parse, e.g. To;Cc"),
      Bit<P>("leave-on-server", P::kFlags, P::kLeaveOnServer, "leave messages on the server"),
      Bit<P>("keep-for-days", P::kFlags, P::kKeepForDays, "keep messages keep-days days"),
      Int<P>("keep-days", P::kKeepDays, "days to keep messages on the server"),
      Bit<P>("delete-beyond-count", P::kFlags, P::kDeleteBeyondCount,
             "delete messages beyond count-limit"),
      Int<P>("count-limit", P::kCountLimit, "message count limit"),
      Bit<P>("delete-beyond-size", P::kFlags, P::kDeleteBeyondMailboxSize,
             "delete when the mailbox exceeds mailbox-limit-kb"),
      Int<P>("mailbox-limit-kb", P::kMailboxLimitKb, "mailbox size limit in KB"),
      Bit<P>("skip-larger", P::kFlags, P::kSkipLarger, "skip messages larger than skip-larger-kb"),
      Int<P>("skip-larger-kb", P::kSkipLargerKb, "size limit for skipping, KB"),
      Bit<P>("delete-larger", P::kFlags, P::kDeleteLarger,
             "delete messages larger than delete-larger-kb"),
      Int<P>("delete-larger-kb", P::kDeleteLargerKb, "size limit for deleting, KB"),
      Bit<P>("small-first", P::kFlags, P::kSmallFirst, "download small messages first"),
      Bit<P>("drop-duplicates", P::kFlags, P::kDropDuplicates, "drop duplicates by Message-ID"),
      Listed(NumberList<P>("schedules", P::kSchedules, "numbers of the schedules that run it")),
  };
}

// --- Folders and messages.

TField<TFolder> FolderName() {
  TField<TFolder> field = NewField<TFolder>("name", "folder path, levels separated by /");
  // The path is shown through ShownFolderPath and stored through StoredFolderPath.
  field.get = [](TFolder& f) { return TCell::Text(ShownFolderPath(f.Name())); };
  field.set = [](TFolder& f, std::string_view value) { f.SetName(StoredFolderPath(value)); };
  return field;
}

TFieldTable<TFolder> MakeFolderFields() {
  using F = TFolder;
  // The kCounterCount counters joined by ",".
  TField<F> counters = Computed<F>("counters", "the four counters the server keeps", [](F& f) {
    std::string out;
    for (int i = 0; i < F::kCounterCount; ++i) {
      if (i > 0) out += ',';
      out += std::to_string(f.Counter(i));
    }
    return TCell::Text(out);
  });
  // The folder number is read-only: the server gives it, and add can't set it either.
  return {
      Listed(ReadOnly(Int<F>("number", F::kNumber, "folder number, given by the server"))),
      Listed(FolderName()),
      Listed(Referral<F>("referral", F::kFlags, F::kReferral, F::kMessagesParams,
                         "user@domain/path of the folder this one shares; empty for own "
                         "contents")),
      Driver<F>("driver", F::kMessagesDriver, "driver that holds the messages"),
      Bit<F>("no-inferiors", F::kFlags, 0, "no sub-folders"),
      Bit<F>("no-select", F::kFlags, 1, "can't be selected"),
      Bit<F>("marked", F::kFlags, 2, "marked"),
      Listed(GroupAccess<F>("group-access", F::kGroupAccess, kFolderRightsLetters,
                            "group:rights pairs, rights as lrswipcda with - for a right not "
                            "given")),
      counters,
  };
}

TFieldTable<TMessage> MakeMessageFields() {
  using M = TMessage;
  // Every message field is read-only or computed, so none of them can be written through this
  // table.
  return {
      Listed(Computed<M>("number", "message number, 16 hexadecimal digits",
                         [](M& m) { return TCell::Text(FormatMessageNumber(m.Number())); })),
      Listed(ReadOnly(Time<M>("arrival", M::kArrival, "time of arrival (UTC)"))),
      Listed(ReadOnly(Int<M>("flags", M::kFlags, "message flags"))),
      Listed(Computed<M>("size", "size of the content in bytes",
                         [](M& m) { return TCell::Number(m.LargeFieldLength(M::kContent)); })),
  };
}

TFieldTable<TAcl> MakeAclFields() {
  using A = TAcl;
  return {
      Listed(Text<A>("identifier", A::kIdentifier, "the identifier the entry applies to")),
      Listed(Letters<A>("rights", A::kRights, kFolderRightsLetters,
                        "rights as lrswipcda with - for a right not given")),
  };
}

TFieldTable<TMsgAudit> MakeAuditFields() {
  using A = TMsgAudit;
  // Every audit field is read-only or computed; the number is formatted like a message number.
  return {
      Listed(Computed<A>("number", "message number, 16 hexadecimal digits",
                         [](A& a) { return TCell::Text(FormatMessageNumber(a.MessageNumber())); })),
      Listed(ReadOnly(Int<A>("size", A::kSize, "size in bytes"))),
      Listed(ReadOnly(Text<A>("sender", A::kSender, "sender address"))),
      Listed(ReadOnly(Text<A>("recipient", A::kRecipient, "recipient address"))),
      Listed(ReadOnly(Time<A>("received", A::kReceived, "time received (UTC)"))),
      Listed(ReadOnly(Time<A>("delivered", A::kDelivered, "time delivered (UTC)"))),
      Listed(ReadOnly(Time<A>("partly-read", A::kPartlyRead, "time of partial reading (UTC)"))),
      Listed(ReadOnly(Time<A>("fully-read", A::kFullyRead, "time of full reading (UTC)"))),
      Listed(ReadOnly(Time<A>("deleted", A::kDeleted, "deletion time (UTC)"))),
  };
}

}  // namespace

const std::vector<std::string>& DomainTypeNames() {
  // The position of each name is its stored type number, through IndexChoices.
  static const std::vector<std::string> names = {"ordinary", "backup", "etrn-atrn", "relay"};
  return names;
}

const TFieldTable<TDomain>& DomainFields() {
  // Built on the first call, and later calls return the same table. C++ initializes such a static
  // once, even when the first calls come from several threads.
  static const TFieldTable<TDomain> fields = MakeDomainFields();
  return fields;
}

const TFieldTable<TUser>& UserFields() {
  static const TFieldTable<TUser> fields = MakeUserFields();
  return fields;
}

const TFieldTable<TGroup>& GroupFields() {
  using G = TGroup;
  // The only table built inline rather than by a Make function; the number is read-only.
  static const TFieldTable<G> fields = {
      Listed(ReadOnly(Int<G>("number", G::kNumber, "group number, given by the server"))),
      Listed(Text<G>("name", G::kName, "group name")),
      Listed(Letters<G>("rights", G::kRights, kGroupRightsLetters,
                        "rights as AuamEOS with - for a right not given: Administer, broadcast to "
                        "users, aliases, mail-lists, ETRN, ATRN (ODMR), train anti-Spam")),
      Listed(Text<G>("comment", G::kComment, "comment")),
  };
  return fields;
}

const TFieldTable<TRule>& IpHostRuleFields() {
  // Built separately from the address-rule table by the same builder, with the IP and host fields.
  static const TFieldTable<TRule> fields = RuleFields(true);
  return fields;
}

const TFieldTable<TRule>& AddressRuleFields() {
  // The address-rule variant, with the authentication and path tests.
  static const TFieldTable<TRule> fields = RuleFields(false);
  return fields;
}

const TFieldTable<TPattern>& PatternFields() {
  static const TFieldTable<TPattern> fields = MakePatternFields();
  return fields;
}

const TFieldTable<TSchedule>& ScheduleFields() {
  static const TFieldTable<TSchedule> fields = MakeScheduleFields();
  return fields;
}

const TFieldTable<TEtrnAtrn>& EtrnAtrnFields() {
  static const TFieldTable<TEtrnAtrn> fields = MakeEtrnAtrnFields();
  return fields;
}

const TFieldTable<TRemotePop>& RemotePopFields() {
  static const TFieldTable<TRemotePop> fields = MakeRemotePopFields();
  return fields;
}

const TFieldTable<TGlobalAdmin>& GlobalAdminFields() {
  using A = TGlobalAdmin;
  static const TFieldTable<A> fields = {
      Listed(Text<A>("name", A::kName, "administrator name")),
      Password<A>("password", "password; '-' reads it from the terminal or standard input"),
  };
  return fields;
}

const TFieldTable<TFolder>& FolderFields() {
  static const TFieldTable<TFolder> fields = MakeFolderFields();
  return fields;
}

const TFieldTable<TMessage>& MessageFields() {
  static const TFieldTable<TMessage> fields = MakeMessageFields();
  return fields;
}

const TFieldTable<TAcl>& AclFields() {
  static const TFieldTable<TAcl> fields = MakeAclFields();
  return fields;
}

const TFieldTable<TMsgAudit>& AuditFields() {
  static const TFieldTable<TMsgAudit> fields = MakeAuditFields();
  return fields;
}

}  // namespace quillon::tellwinctl
