/*
 * Defines every record kind the console tool can list, show, add, change and delete, plus the
 * audit search and the options command. Each kind is a TKindSpec that names its set class, key
 * handling, field table, opener and optional hooks, and the single TRecordKind template carries
 * out the commands for all of them. Sets below the top level are reached by walking the parent
 * chain: domain, then its users, then a user's folders, then a folder's messages or access list,
 * and each step throws TCommandError when something is missing. Kinds() builds the table once, and
 * FindKind looks a kind up by name or alias.
 */
#include "tools/tellwinctl/kinds.h"

#include <algorithm>
#include <functional>
#include <set>
#include <type_traits>

#include "foundation/ascii_text.h"
#include "foundation/counted_value.h"
#include "foundation/error.h"
#include "model/registry_sets.h"
#include "tools/tellwinctl/output.h"
#include "tools/tellwinctl/record_fields.h"
#include "tools/tellwinctl/text_forms.h"
#include "tools/tellwinctl/value_forms.h"

namespace quillon::tellwinctl {

namespace {

// --- Opening sets along the parent chain.

template <typename S>
S* Required(S* set, const std::string& what) {
  // A null opener result becomes a TCommandError naming what was asked for, so callers can use the
  // returned set without a check of their own.
  if (set == nullptr) throw TCommandError("can't open " + what);
  return set;
}

// The name is converted from the command line's UTF-8 to the ANSI form the records hold before the
// lookup. The domain set is held only for the length of this call; the found domain is handed to a
// caller that holds it in its own TRefHolder.
TDomain* FindDomain(TContext& c, const std::string& name) {
  TRefHolder<TDomains> domains(Required(OpenDomains(c.Drivers()), "the domains"));
  TDomain* domain = domains->Find(AnsiFromUtf8(name, "the domain name"));
  if (domain == nullptr) throw TCommandError("no domain '" + name + "'");
  return domain;
}

// parents[0] of a users or folders command is the domain name, which is resolved here before the
// domain's user set is opened.
TUsers* OpenUsersOf(TContext& c, const std::string& domain_name) {
  TRefHolder<TDomain> domain(FindDomain(c, domain_name));
  return Required(domain->OpenUsers(), "the users of domain '" + domain_name + "'");
}

// The user set is held only while the name is looked up. A miss names both parts, e.g. "no user
// 'ann' in domain 'example.org'".
TUser* FindUser(TContext& c, const std::string& domain, const std::string& name) {
  TRefHolder<TUsers> users(OpenUsersOf(c, domain));
  TUser* user = users->Find(AnsiFromUtf8(name, "the user name"));
  if (user == nullptr) throw TCommandError("no user '" + name + "' in domain '" + domain + "'");
  return user;
}

// Precondition: parents holds at least the domain at index 0 and the user at index 1. The error
// message joins them as user@domain.
TFolders* OpenFoldersOf(TContext& c, const std::vector<std::string>& parents) {
  TRefHolder<TUser> user(FindUser(c, parents[0], parents[1]));
  return Required(user->OpenFolders(),
                  "the folders of user '" + parents[1] + "@" + parents[0] + "'");
}

// Needs all three parents; parents[2] is the folder path as typed, and StoredFolderPath turns it
// into the stored form before the search.
TFolder* FindFolder(TContext& c, const std::vector<std::string>& parents) {
  TRefHolder<TFolders> folders(OpenFoldersOf(c, parents));
  TFolder* folder = folders->FindFolder(StoredFolderPath(parents[2]));
  if (folder == nullptr) {
    throw TCommandError("no folder '" + parents[2] + "' of user '" + parents[1] + "@" + parents[0] +
                        "'");
  }
  return folder;
}

// --- Keys.

// The key of a set, as typed on the command line and as the record holds it.
struct TNameKey {
  using Store = std::string;
  // Keys are typed in UTF-8 and stored in ANSI; Show converts a stored key back for messages and
  // output.
  static Store Parse(std::string_view typed) { return AnsiFromUtf8(typed, "the key"); }
  static std::string Show(const Store& key) { return Utf8FromAnsi(key); }
};
struct TNumberKey {
  using Store = int32_t;
  // A number key is parsed by ParseInt, so "12" becomes 12 and the stored value is printed back
  // with to_string.
  static Store Parse(std::string_view typed) { return ParseInt(typed, "the number"); }
  static std::string Show(const Store& key) { return std::to_string(key); }
};
struct TFolderKey {
  using Store = std::string;
  // A typed path is first put into stored form and then normalized, so the lookup uses the same
  // form the set is searched with; Show reverses this with ShownFolderPath.
  static Store Parse(std::string_view typed) {
    return NormalizeFolderPath(StoredFolderPath(typed));
  }
  static std::string Show(const Store& key) { return ShownFolderPath(key); }
};

// --- The generic kind over a set class.

template <typename S, typename K>
struct TKindSpec {
  using R = typename S::Record;
  using Key = typename K::Store;

  // The plural word used on the command line and in messages, e.g. "users" in "users 'ann'".
  std::string name;
  std::vector<std::string> aliases;
  // The placeholders of the parent arguments, e.g. {"DOMAIN", "USER"} for folders; the openers
  // index the parent values in this order.
  std::vector<std::string> parents;
  // The placeholder of the key argument, such as NAME, NUMBER or PATH.
  std::string key_argument;
  std::string summary;
  // Points at a table owned elsewhere; every command that parses or prints fields reads it, so it
  // must be set for each kind.
  const TFieldTable<R>* fields = nullptr;
  // The field that holds the key, and its tag.
  std::string key_field;
  // Used by KeyOf and NewNumber to read the key. Kinds that leave it at 1 keep their key in the
  // record's first tag.
  uint32_t key_tag = 1;
  // The key is a number the driver hands out when the administrator gives none.
  bool numbered = false;
  // List-only kinds reject show, add, change and delete through RefuseListOnly.
  bool list_only = false;
  // Opens the set for the given parents; the result is held in a TRefHolder by each command.
  std::function<S*(TContext&, const std::vector<std::string>&)> open;
  // Fills what a new record needs and the administrator left out (`given` names the fields set).
  std::function<void(TContext&, S&, R&, const std::set<std::string>&)> prepare_new;
  // Deletes the contents below a record before the record itself (--with-content).
  std::function<void(TContext&, R&)> clear_content;
  // Deletes the record; nil: the set's Delete.
  std::function<bool(S&, const Key&)> remove;
  // Raises TCommandError for a stored record that must not be changed or deleted.
  std::function<void(R&)> check_editable;
};

// Carries out the TKind commands for any set class S whose records are S::Record, with K deciding
// how keys are parsed and shown.
template <typename S, typename K>
class TRecordKind : public TKind {
 public:
  using R = typename S::Record;
  using Key = typename K::Store;
  using Spec = TKindSpec<S, K>;

  // The base is built from the spec's strings before spec_ takes the spec over, because base
  // classes are initialized before members.
  explicit TRecordKind(Spec spec)
      : TKind(spec.name, spec.aliases, spec.parents, spec.key_argument, spec.summary),
        spec_(std::move(spec)) {}

  bool ListOnly() const override { return spec_.list_only; }

  // Tables show only the fields marked in_list, while JSON output gets every field. Records are
  // turned into cells as ForEach reads them, and the callback returns false to stop the walk as
  // soon as Ctrl-C is seen.
  void List(TContext& c, const std::vector<std::string>& parents) const override {
    TRefHolder<S> set(spec_.open(c, parents));
    const std::vector<const TField<R>*> fields = Columns(!c.line.json);
    std::vector<TRow> rows;
    const bool complete = set->ForEach([&](R& record) {
      if (c.io.cancel != nullptr && c.io.cancel->load()) return false;
      rows.push_back(Cells(c, record, fields));
      return true;
    });
    // When ForEach stops early without Ctrl-C, the set itself failed to read and nothing is
    // printed. When Ctrl-C stopped it, the rows read so far are still written.
    const bool cancelled = c.io.cancel != nullptr && c.io.cancel->load();
    if (!complete && !cancelled) throw TCommandError("reading the " + Name() + " failed");
    std::vector<std::string> names;
    for (const TField<R>* field : fields) names.push_back(field->name);
    // What was read before Ctrl-C is shown; the exit status tells that it is not all.
    if (c.line.json) {
      WriteJsonArray(c.Out(), names, rows);
    } else {
      WriteTable(c.Out(), names, rows);
    }
    // Raises the interruption after the partial output has been written.
    c.CheckCancel();
  }

  void Show(TContext& c, const std::vector<std::string>& parents,
            const std::string& key) const override {
    // Checked before the set is opened, so a list-only kind fails without touching the server.
    RefuseListOnly();
    TRefHolder<S> set(spec_.open(c, parents));
    // The key is parsed with K before the lookup; a miss throws TCommandError.
    TRefHolder<R> record(FindExisting(*set, key));
    WriteRecord(c, *record);
  }

  // The steps run in a fixed order: assignments are parsed with add-only fields allowed, applied
  // to a fresh record, a number is chosen when none was given, the prepare_new defaults are filled
  // in, and only then is the key read. This way the duplicate check and Insert see the final key.
  void Add(TContext& c, const std::vector<std::string>& parents,
           const std::vector<std::string>& assignments) const override {
    RefuseListOnly();
    const std::vector<TAssignment> changes = ParseAssignments(c, assignments, true);
    std::set<std::string> given;
    for (const TAssignment& change : changes) given.insert(change.field->name);
    // Only numbered kinds may leave the key out, because their number is handed out below.
    if (!spec_.numbered && !given.contains(spec_.key_field))
      throw TUsageError("adding " + Name() + " needs " + spec_.key_field + "=...");

    TRefHolder<S> set(spec_.open(c, parents));
    TRefHolder<R> record(set->NewRecord());
    for (const TAssignment& change : changes) change.field->set(*record, change.value);
    if (spec_.numbered && !given.contains(spec_.key_field))
      record->SetInt(spec_.key_tag, NewNumber(*set));
    // The hook gets the names of the given fields, so it fills in only the defaults the
    // administrator left out.
    if (spec_.prepare_new) spec_.prepare_new(c, *set, *record, given);

    const Key key = KeyOf(*record);
    // Only string keys are checked for emptiness; a number key of 0 is not rejected here.
    if constexpr (std::is_same_v<Key, std::string>) {
      if (key.empty()) throw TUsageError(spec_.key_field + " can't be empty");
    }
    // A second record with the same key is refused before anything is sent to the server.
    if (TRefHolder<R> existing(set->Find(key)); existing)
      throw TCommandError(Describe(key) + " exists already");
    // Only the block of changes made to the new record is inserted. The record the server returns
    // is printed, so server-side defaults show up in the output.
    TRefHolder<R> stored(set->Insert(record->ChangesBlock()));
    if (!stored) throw TCommandError("the server refused to add " + Describe(key));
    WriteRecord(c, *stored);
  }

  // The key is read before and after the assignments, because a command may change the key field
  // itself. Update locates the record by its old key, and the read-back uses the new one, e.g.
  // name=anna on user 'ann' updates 'ann' and then finds 'anna'.
  void Change(TContext& c, const std::vector<std::string>& parents, const std::string& key,
              const std::vector<std::string>& assignments) const override {
    RefuseListOnly();
    // Passing false makes add-only fields an error here.
    const std::vector<TAssignment> changes = ParseAssignments(c, assignments, false);
    TRefHolder<S> set(spec_.open(c, parents));
    TRefHolder<R> record(FindExisting(*set, key));
    // Runs before any field is changed, so a protected record, such as the root folder, is left as
    // it was.
    if (spec_.check_editable) spec_.check_editable(*record);
    const Key old_key = KeyOf(*record);
    for (const TAssignment& change : changes) change.field->set(*record, change.value);
    const Key new_key = KeyOf(*record);
    if (!set->Update(record->ChangesBlock(), old_key))
      throw TCommandError("the server refused to change " + Describe(old_key));
    // The holder's record is dropped before the set is searched again for the stored version.
    record.reset();
    TRefHolder<R> stored(set->Find(new_key));
    if (!stored) throw TCommandError(Describe(new_key) + " can't be read back");
    WriteRecord(c, *stored);
  }

  // With --with-content, the records under this one are cleared first. Only kinds that have
  // clear_content (domains and users) accept the flag; others fail before anything is deleted.
  void Delete(TContext& c, const std::vector<std::string>& parents,
              const std::string& key) const override {
    RefuseListOnly();
    TRefHolder<S> set(spec_.open(c, parents));
    TRefHolder<R> record(FindExisting(*set, key));
    if (spec_.check_editable) spec_.check_editable(*record);
    // The key is taken from the stored record rather than the typed text, so the delete uses
    // exactly the form the set holds.
    const Key stored_key = KeyOf(*record);
    if (c.line.with_content) {
      if (!spec_.clear_content)
        throw TUsageError("--with-content applies to domains and users only");
      spec_.clear_content(c, *record);
    }
    record.reset();
    bool deleted = false;
    // An Error thrown while deleting, for example by DeleteFolder, is reported as a failed command
    // instead of escaping with its own type.
    try {
      deleted = spec_.remove ? spec_.remove(*set, stored_key) : set->Delete(stored_key);
    } catch (const Error& error) {
      throw TCommandError(error.what());
    }
    if (!deleted) throw TCommandError("the server refused to delete " + Describe(stored_key));
  }

  // Prints the field table of this kind, one row per field, with its access as a word, whether it
  // appears in lists, and its help text.
  void WriteFields(std::ostream& out, bool json) const override {
    std::vector<TRow> rows;
    for (const TField<R>& field : *spec_.fields) {
      const char* access = field.access == TFieldAccess::kReadOnly  ? "read-only"
                           : field.access == TFieldAccess::kAddOnly ? "add-only"
                                                                    : "read-write";
      rows.push_back({TCell::Text(field.name), TCell::Text(access), TCell::Bool(field.in_list),
                      TCell::Text(field.help)});
    }
    const std::vector<std::string> names = {"field", "access", "listed", "description"};
    if (json) {
      WriteJsonArray(out, names, rows);
    } else {
      WriteTable(out, names, rows);
    }
  }

 private:
  // One parsed field=value: a pointer into spec_.fields and the value as given or as read from the
  // secret prompt.
  struct TAssignment {
    const TField<R>* field;
    std::string value;
  };

  void RefuseListOnly() const {
    if (spec_.list_only) throw TUsageError(Name() + " can only be listed");
  }

  // E.g. "domains 'example.org'"; the key is shown through K, so folder paths appear in their
  // shown form.
  std::string Describe(const Key& key) const { return Name() + " '" + K::Show(key) + "'"; }

  // The key type picks the getter at compile time: int32_t keys use GetInt and string keys use
  // GetStr, both at key_tag.
  Key KeyOf(R& record) const {
    if constexpr (std::is_same_v<Key, int32_t>) {
      return record.GetInt(spec_.key_tag);
    } else {
      return record.GetStr(spec_.key_tag);
    }
  }

  // Parses the typed key with K and throws TCommandError naming the key when the set has no such
  // record.
  R* FindExisting(S& set, const std::string& typed) const {
    const Key key = K::Parse(typed);
    R* record = set.Find(key);
    if (record == nullptr) throw TCommandError("no " + Describe(key));
    return record;
  }

  // The next number of a numbered set: the driver's new key, else one above the highest.
  int32_t NewNumber(S& set) const {
    // The driver is asked for a new key with an empty parent chain.
    const TParentChain no_parents{0, nullptr};
    if (const uint8_t* key = set.Driver()->GetNewKey(set.DataSetType(), &no_parents)) {
      // The driver's answer is used only when it holds exactly four bytes; otherwise the set is
      // scanned.
      if (CountedToStr(key).size() == 4) return CountedToInt(key);
    }
    // The fallback scans every record for the highest number: numbers 3, 7 and 5 give 8, and an
    // empty set gives 1.
    int32_t highest = 0;
    set.ForEach([&](R& record) {
      highest = std::max(highest, record.GetInt(spec_.key_tag));
      return true;
    });
    // Stops the increment from overflowing once INT32_MAX is in use.
    if (highest == INT32_MAX) throw TCommandError("the numbers of the " + Name() + " are used up");
    return highest + 1;
  }

  // Each word is split at its first '=', so a value may itself contain '=': "note=a=b" sets note
  // to "a=b". Field names are lowercased before the lookup, while values are kept as typed.
  // Read-only fields, fields without a setter, add-only fields outside an add, and a field given
  // twice are all usage errors.
  std::vector<TAssignment> ParseAssignments(TContext& c, const std::vector<std::string>& words,
                                            bool adding) const {
    std::vector<TAssignment> out;
    std::set<std::string> seen;
    for (const std::string& word : words) {
      const size_t equals = word.find('=');
      // A word without '=' or with nothing before it, such as "=x", is not an assignment.
      if (equals == std::string::npos || equals == 0)
        throw TUsageError("'" + word + "' is no field=value");
      const std::string name = LowerAscii(word.substr(0, equals));
      const TField<R>* field = FindField(name);
      if (field == nullptr) {
        throw TUsageError(Name() + " have no field '" + name + "' (see: tellwinctl fields " +
                          Name() + ")");
      }
      if (field->access == TFieldAccess::kReadOnly || !field->set)
        throw TUsageError(name + " is read-only");
      if (field->access == TFieldAccess::kAddOnly && !adding)
        throw TUsageError(name + " is fixed once the record is added");
      if (!seen.insert(name).second) throw TUsageError(name + " is given twice");
      std::string value = word.substr(equals + 1);
      // A secret field given as "-" is read from the prompt, so the secret need not appear on the
      // command line.
      if (field->secret && value == "-") value = c.ReadSecret("the " + name);
      out.push_back({field, std::move(value)});
    }
    return out;
  }

  // Exact, case-sensitive match against the table; callers pass the already lowercased name.
  const TField<R>* FindField(const std::string& name) const {
    for (const TField<R>& field : *spec_.fields) {
      if (field.name == name) return &field;
    }
    return nullptr;
  }

  // With listed_only false, every field of the table is returned in table order.
  std::vector<const TField<R>*> Columns(bool listed_only) const {
    std::vector<const TField<R>*> fields;
    for (const TField<R>& field : *spec_.fields) {
      if (!listed_only || field.in_list) fields.push_back(&field);
    }
    return fields;
  }

  // A non-empty secret is shown as asterisks unless its field name was given to reveal. An empty
  // secret stays empty, so an unset secret can still be told apart from a set one.
  static TRow Cells(TContext& c, R& record, const std::vector<const TField<R>*>& fields) {
    TRow row;
    for (const TField<R>* field : fields) {
      TCell cell = field->get(record);
      if (field->secret && !cell.text.empty() && !c.line.reveal.contains(field->name))
        cell = TCell::Text("********");
      row.push_back(std::move(cell));
    }
    return row;
  }

  // Shows every field of one record: a single JSON object followed by a newline, or name and value
  // lines.
  void WriteRecord(TContext& c, R& record) const {
    const std::vector<const TField<R>*> fields = Columns(false);
    std::vector<std::string> names;
    for (const TField<R>* field : fields) names.push_back(field->name);
    const TRow cells = Cells(c, record, fields);
    if (c.line.json) {
      WriteJsonObject(c.Out(), names, cells);
      c.Out() << '\n';
    } else {
      WriteDetails(c.Out(), names, cells);
    }
  }

  // Owns the spec for the life of the kind, including its hooks.
  Spec spec_;
};

// Wraps a spec in the matching TRecordKind and returns it as the generic TKind that the table
// holds.
template <typename S, typename K>
std::unique_ptr<TKind> MakeKind(TKindSpec<S, K> spec) {
  return std::make_unique<TRecordKind<S, K>>(std::move(spec));
}

// A top-level set of the registry.
template <typename S>
std::function<S*(TContext&, const std::vector<std::string>&)> TopLevel(S* (*opener)(TDrivers&),
                                                                       std::string what) {
  // The parent arguments are ignored, since top-level sets hang from the drivers only; a null set
  // becomes TCommandError naming `what`.
  return [opener, what](TContext& c, const std::vector<std::string>&) {
    return Required(opener(c.Drivers()), what);
  };
}

// A pattern list: black or white list of IP addresses, hosts or addresses.
template <typename S>
std::unique_ptr<TKind> PatternKind(std::string name, std::vector<std::string> aliases,
                                   S* (*opener)(TDrivers&), std::string summary) {
  // Every pattern list is keyed by its pattern text, has no parents and no hooks, and shares one
  // field table.
  TKindSpec<S, TNameKey> spec;
  spec.name = std::move(name);
  spec.aliases = std::move(aliases);
  spec.key_argument = "PATTERN";
  spec.summary = summary;
  spec.fields = &PatternFields();
  spec.key_field = "pattern";
  spec.key_tag = TPattern::kPattern;
  spec.open = TopLevel(opener, "the " + summary);
  return MakeKind(std::move(spec));
}

// --- Defaults of new records, as the console's editors give them.

void PrepareDomain(TContext&, TDomains& set, TDomain& domain, const std::set<std::string>& given) {
  // When protocols is not given, every protocol index from 0 to kProtocolCount - 1 is enabled.
  if (!given.contains("protocols")) {
    for (int i = 0; i < kProtocolCount; ++i) domain.SetProtocolEnabled(i, true);
  }
  if (!given.contains("bindings")) domain.SetProtocolAddr(0, domain.ProtocolAddr(0));
  if (!given.contains("etrn")) domain.SetFlag(TDomain::kEtrnEnabled, true);
  if (!given.contains("atrn")) domain.SetFlag(TDomain::kAtrnEnabled, true);
  if (!given.contains("etrn-auth")) domain.SetFlag(TDomain::kEtrnNeedsAuth, true);
  if (!given.contains("admin-aliases"))
    domain.SetAdminAliases("postmaster;hostmaster;webmaster;MAILER_DAEMON");
  if (!given.contains("type")) domain.SetDomainType(0);
  // A referral domain refuses a users-driver. Any other domain without one gets the driver GUID of
  // the set it is added to.
  if (domain.IsReferral()) {
    if (given.contains("users-driver"))
      throw TUsageError("a referral domain has no users-driver of its own");
  } else if (!given.contains("users-driver")) {
    domain.SetUsersDriverGuid(set.Driver()->DriverGuid());
  }
}

void PrepareUser(TContext&, TUsers& set, TUser& user, const std::set<std::string>& given) {
  // Defaults are set only for fields left out; the password defaults to empty.
  if (!given.contains("password")) user.SetPassword("");
  if (!given.contains("inbox")) user.SetInbox("INBOX");
  if (!given.contains("type")) user.SetType(TUser::kOrdinary);
  if (!given.contains("auth-method")) user.SetAuthMethod(0);
  // The default sending rights are applied only when neither weight was given, so giving one
  // weight leaves the other as the record had it.
  if (!given.contains("local-weight") && !given.contains("relay-weight"))
    user.SetSendingRights(TUser::kDefaultSendingRights);
  // A referral user refuses a folders-driver. Any other user without one gets the driver GUID of
  // the users set.
  if (user.IsReferral()) {
    if (given.contains("folders-driver"))
      throw TUsageError("a referral user has no folders-driver of its own");
  } else if (!given.contains("folders-driver")) {
    user.SetFoldersDriverGuid(set.Driver()->DriverGuid());
  }
}

void PrepareFolder(TContext&, TFolders& set, TFolder& folder, const std::set<std::string>& given) {
  // Empty paths, paths with a leading or trailing slash, and paths with an empty segment are
  // refused. "Work/Reports" passes, while "/Work", "Work/" and "Work//Reports" do not.
  const std::string path = folder.Name();
  if (path.empty() || path.front() == '/' || path.back() == '/' ||
      path.find("//") != std::string::npos) {
    throw TUsageError("invalid folder name '" + ShownFolderPath(path) + "'");
  }
  // A folder is created below an existing one.
  if (const size_t slash = path.rfind('/'); slash != std::string::npos) {
    // The parent path is everything before the last slash: "Work/Reports" needs "Work" to exist
    // already, and a path with no slash needs no parent.
    TRefHolder<TFolder> parent(set.FindFolder(path.substr(0, slash)));
    if (!parent) {
      throw TCommandError("no parent folder '" + ShownFolderPath(path.substr(0, slash)) + "'");
    }
  }
  // A referral folder refuses a driver. Any other folder without one gets the driver GUID of the
  // folder set.
  if (folder.IsReferral()) {
    if (given.contains("driver")) throw TUsageError("a referral folder has no driver of its own");
  } else if (!given.contains("driver")) {
    folder.SetMessagesDriverGuid(set.Driver()->DriverGuid());
  }
}

void PrepareSchedule(TContext&, TSchedules&, TSchedule& schedule,
                     const std::set<std::string>& given) {
  // The days default is left unset when either days or between-only was given.
  if (!given.contains("days") && !given.contains("between-only")) schedule.SetDays(127);
  if (!given.contains("mode")) schedule.SetMode(TSchedule::kOnce);
  if (!given.contains("interval")) schedule.SetInterval(1800);
}

void PrepareRemotePop(TContext&, TRemotePops&, TRemotePop& job,
                      const std::set<std::string>& given) {
  // Connection is read after the assignments have been applied, so a connection given on the same
  // line decides the default. The dedicated secure connection gets 995, and any other gets 110.
  if (!given.contains("port"))
    job.SetPort(job.Connection() == TRemotePop::kSecureDedicatedPort ? 995 : 110);
  if (!given.contains("mode")) job.SetMode(TRemotePop::kRemoteAccount);
  if (!given.contains("parse-received")) job.SetFlag(TRemotePop::kParseReceived, true);
  if (!given.contains("parse-header-fields")) job.SetFlag(TRemotePop::kParseFields, true);
  if (!given.contains("header-fields")) job.SetParsedFields("To;Cc");
}

void PrepareEtrnAtrn(TContext&, TEtrnAtrns&, TEtrnAtrn& job, const std::set<std::string>& given) {
  // When kind is not given, the job is stored with SetAtrn(false).
  if (!given.contains("kind")) job.SetAtrn(false);
  if (!given.contains("auth-method")) job.SetAuthMethod(0);
}

// The order of the pushes is the order of the kind table, and FindKind searches in this order too.
std::vector<std::unique_ptr<TKind>> MakeKinds() {
  std::vector<std::unique_ptr<TKind>> kinds;
  {
    TKindSpec<TDomains, TNameKey> spec;
    spec.name = "domains";
    spec.aliases = {"domain"};
    spec.key_argument = "NAME";
    spec.summary = "mail domains";
    spec.fields = &DomainFields();
    spec.key_field = "name";
    spec.open = TopLevel(&OpenDomains, "the domains");
    spec.prepare_new = PrepareDomain;
    // Only the users of a domain are cleared, and nothing is done for a referral domain.
    spec.clear_content = [](TContext&, TDomain& domain) {
      if (domain.IsReferral()) return;
      TRefHolder<TUsers> users(Required(domain.OpenUsers(), "the users of the domain"));
      users->Clear();
    };
    kinds.push_back(MakeKind(std::move(spec)));
  }
  {
    TKindSpec<TUsers, TNameKey> spec;
    spec.name = "users";
    spec.aliases = {"user"};
    spec.parents = {"DOMAIN"};
    spec.key_argument = "NAME";
    spec.summary = "users of a domain";
    spec.fields = &UserFields();
    spec.key_field = "name";
    spec.open = [](TContext& c, const std::vector<std::string>& parents) {
      return OpenUsersOf(c, parents[0]);
    };
    spec.prepare_new = PrepareUser;
    // Only the folders of a user are cleared, and nothing is done for a referral user.
    spec.clear_content = [](TContext&, TUser& user) {
      if (user.IsReferral()) return;
      TRefHolder<TFolders> folders(Required(user.OpenFolders(), "the folders of the user"));
      folders->Clear();
    };
    kinds.push_back(MakeKind(std::move(spec)));
  }
  {
    TKindSpec<TGroups, TNameKey> spec;
    spec.name = "groups";
    spec.aliases = {"group"};
    spec.key_argument = "NAME";
    spec.summary = "user groups";
    spec.fields = &GroupFields();
    spec.key_field = "name";
    // Groups read their key from TGroup::kName rather than the default tag 1.
    spec.key_tag = TGroup::kName;
    spec.open = TopLevel(&OpenGroups, "the groups");
    kinds.push_back(MakeKind(std::move(spec)));
  }
  {
    TKindSpec<TIP_Host_RS, TNumberKey> spec;
    spec.name = "ip-host-rules";
    spec.aliases = {"ip-rules", "ip-host-rule"};
    spec.key_argument = "NUMBER";
    spec.summary = "IP and host rules";
    spec.fields = &IpHostRuleFields();
    spec.key_field = "number";
    // Numbered kinds may be added without a number; Add then asks NewNumber for one.
    spec.numbered = true;
    spec.open = TopLevel(&OpenIpHostRules, "the IP and host rules");
    kinds.push_back(MakeKind(std::move(spec)));
  }
  {
    TKindSpec<TAddress_RS, TNumberKey> spec;
    spec.name = "address-rules";
    spec.aliases = {"addr-rules", "address-rule"};
    spec.key_argument = "NUMBER";
    spec.summary = "address rules";
    spec.fields = &AddressRuleFields();
    spec.key_field = "number";
    spec.numbered = true;
    spec.open = TopLevel(&OpenAddressRules, "the address rules");
    kinds.push_back(MakeKind(std::move(spec)));
  }
  kinds.push_back(PatternKind("ip-blacklist", {"ip-bl"}, &OpenIpBlackList, "IP black list"));
  kinds.push_back(
      PatternKind("host-blacklist", {"host-bl"}, &OpenHostBlackList, "host black list"));
  kinds.push_back(PatternKind("address-blacklist", {"addr-blacklist", "addr-bl"},
                              &OpenAddrBlackList, "address black list"));
  kinds.push_back(PatternKind("ip-whitelist", {"ip-wl"}, &OpenIpWhiteList, "IP white list"));
  kinds.push_back(
      PatternKind("host-whitelist", {"host-wl"}, &OpenHostWhiteList, "host white list"));
  kinds.push_back(PatternKind("address-whitelist", {"addr-whitelist", "addr-wl"},
                              &OpenAddrWhiteList, "address white list"));
  {
    TKindSpec<TSchedules, TNumberKey> spec;
    spec.name = "schedules";
    spec.aliases = {"schedule"};
    spec.key_argument = "NUMBER";
    spec.summary = "schedules of the collection jobs";
    spec.fields = &ScheduleFields();
    spec.key_field = "number";
    spec.numbered = true;
    spec.open = TopLevel(&OpenSchedules, "the schedules");
    spec.prepare_new = PrepareSchedule;
    kinds.push_back(MakeKind(std::move(spec)));
  }
  {
    TKindSpec<TEtrnAtrns, TNumberKey> spec;
    spec.name = "etrn-jobs";
    spec.aliases = {"etrn-atrn-jobs", "atrn-jobs", "etrn-job"};
    spec.key_argument = "NUMBER";
    spec.summary = "ETRN/ATRN jobs";
    spec.fields = &EtrnAtrnFields();
    spec.key_field = "number";
    spec.numbered = true;
    spec.open = TopLevel(&OpenEtrnAtrns, "the ETRN/ATRN jobs");
    spec.prepare_new = PrepareEtrnAtrn;
    kinds.push_back(MakeKind(std::move(spec)));
  }
  {
    TKindSpec<TRemotePops, TNumberKey> spec;
    spec.name = "pop-jobs";
    spec.aliases = {"remote-pop-jobs", "pop-job"};
    spec.key_argument = "NUMBER";
    spec.summary = "remote POP jobs";
    spec.fields = &RemotePopFields();
    spec.key_field = "number";
    spec.numbered = true;
    spec.open = TopLevel(&OpenRemotePops, "the remote POP jobs");
    spec.prepare_new = PrepareRemotePop;
    kinds.push_back(MakeKind(std::move(spec)));
  }
  {
    TKindSpec<TGlobalAdmins, TNameKey> spec;
    spec.name = "admins";
    spec.aliases = {"global-admins", "admin"};
    spec.key_argument = "NAME";
    spec.summary = "global administrators";
    spec.fields = &GlobalAdminFields();
    spec.key_field = "name";
    spec.open = TopLevel(&OpenGlobalAdmins, "the global administrators");
    // An admin added without a password gets an empty one.
    spec.prepare_new = [](TContext&, TGlobalAdmins&, TGlobalAdmin& admin,
                          const std::set<std::string>& given) {
      if (!given.contains("password")) admin.SetPassword("");
    };
    kinds.push_back(MakeKind(std::move(spec)));
  }
  {
    TKindSpec<TFolders, TFolderKey> spec;
    spec.name = "folders";
    spec.aliases = {"folder"};
    spec.parents = {"DOMAIN", "USER"};
    spec.key_argument = "PATH";
    spec.summary = "mail folders of a user";
    spec.fields = &FolderFields();
    spec.key_field = "name";
    spec.key_tag = TFolder::kName;
    spec.open = [](TContext& c, const std::vector<std::string>& parents) {
      return OpenFoldersOf(c, parents);
    };
    spec.prepare_new = PrepareFolder;
    // Folders are removed with DeleteFolder instead of the set's Delete, and the stored path is
    // passed as the key.
    spec.remove = [](TFolders& set, const std::string& key) { return set.DeleteFolder(key); };
    // Folder number 1 is the root of the user's tree, which every other folder hangs from.
    spec.check_editable = [](TFolder& folder) {
      if (folder.Number() == 1) throw TCommandError("the root folder can't be changed or deleted");
    };
    kinds.push_back(MakeKind(std::move(spec)));
  }
  {
    TKindSpec<TMessages, TNameKey> spec;
    spec.name = "messages";
    spec.aliases = {"message"};
    // The key handling is never used for messages, because list_only refuses every command that
    // takes a key.
    spec.parents = {"DOMAIN", "USER", "FOLDER"};
    spec.key_argument = "NUMBER";
    spec.summary = "messages of a folder (list only)";
    spec.fields = &MessageFields();
    spec.key_field = "number";
    spec.list_only = true;
    // Opening the messages walks the whole chain from domain to folder, so any missing link gives
    // its own error.
    spec.open = [](TContext& c, const std::vector<std::string>& parents) {
      TRefHolder<TFolder> folder(FindFolder(c, parents));
      return Required(folder->OpenMessages(), "the messages of folder '" + parents[2] + "'");
    };
    kinds.push_back(MakeKind(std::move(spec)));
  }
  {
    TKindSpec<TAcls, TNameKey> spec;
    spec.name = "acls";
    spec.aliases = {"acl"};
    spec.parents = {"DOMAIN", "USER", "FOLDER"};
    spec.key_argument = "IDENTIFIER";
    spec.summary = "access list of a folder";
    spec.fields = &AclFields();
    spec.key_field = "identifier";
    // Like messages, the access list opens from the folder found through the three parents.
    spec.open = [](TContext& c, const std::vector<std::string>& parents) {
      TRefHolder<TFolder> folder(FindFolder(c, parents));
      return Required(folder->OpenAcls(), "the access list of folder '" + parents[2] + "'");
    };
    kinds.push_back(MakeKind(std::move(spec)));
  }
  return kinds;
}

}  // namespace

// The function-local static is built on the first call only, and C++ makes that initialization
// happen once even when threads race.
const std::vector<std::unique_ptr<TKind>>& Kinds() {
  static const std::vector<std::unique_ptr<TKind>> kinds = MakeKinds();
  return kinds;
}

// The name is lowercased and compared with each kind's name and then its aliases. The first kind
// in table order that matches is returned, or nullptr when none does.
const TKind* FindKind(std::string_view name) {
  const std::string wanted = LowerAscii(name);
  for (const std::unique_ptr<TKind>& kind : Kinds()) {
    if (kind->Name() == wanted) return kind.get();
    const std::vector<std::string>& aliases = kind->Aliases();
    if (std::find(aliases.begin(), aliases.end(), wanted) != aliases.end()) return kind.get();
  }
  return nullptr;
}

// --- The audit search.

void RunAudit(TContext& c, const std::vector<std::string>& args) {
  // Exactly two arguments are accepted: the search field and its value.
  if (args.size() != 2)
    throw TUsageError("audit needs: number HEX16 | sender ADDRESS | recipient ADDRESS");
  const std::string by = LowerAscii(args[0]);
  std::vector<uint8_t> item;
  bool by_number = false;
  if (by == "number") {
    // By number, the text must parse as a message ID; only this path sets by_number for the
    // search.
    const std::optional<int64_t> number = ParseMessageNumber(args[1]);
    if (!number) throw TUsageError("Invalid message ID");
    item = AuditNumberItem(*number);
    by_number = true;
  } else if (by == "sender") {
    item = AuditSenderItem(AnsiFromUtf8(args[1], "the sender"));
  } else if (by == "recipient") {
    item = AuditRecipientItem(AnsiFromUtf8(args[1], "the recipient"));
  } else {
    throw TUsageError("audit searches by number, sender or recipient, not '" + args[0] + "'");
  }

  TRefHolder<TMsgAudits> audits(Required(OpenMsgAudits(c.Drivers()), "the message audit"));
  const TFieldTable<TMsgAudit>& fields = AuditFields();
  std::vector<std::string> names;
  for (const TField<TMsgAudit>& field : fields) names.push_back(field.name);
  std::vector<TRow> rows;
  // The first match is found by searching from nullptr, and each next one by searching from the
  // current match. The loop ends at the last match or at Ctrl-C.
  TRefHolder<TMsgAudit> current(audits->FindNextByValue(nullptr, item.data(), by_number, false));
  while (current && (c.io.cancel == nullptr || !c.io.cancel->load())) {
    TRow row;
    for (const TField<TMsgAudit>& field : fields) row.push_back(field.get(*current));
    rows.push_back(std::move(row));
    current.reset(audits->FindNextByValue(current.get(), item.data(), by_number, false));
  }
  // The last audit record is dropped before output, so nothing stays held while writing.
  current.reset();
  // What was found before Ctrl-C is shown; the exit status tells that it is not all.
  if (c.line.json) {
    WriteJsonArray(c.Out(), names, rows);
  } else {
    WriteTable(c.Out(), names, rows);
  }
  c.CheckCancel();
}

// --- Options.

bool IsSecretOptionKey(std::string_view key) {
  // Case-insensitive substring match, so "SmtpPassword" and "ClientSecret" both count as secret.
  const std::string lower = LowerAscii(key);
  return lower.find("pass") != std::string::npos || lower.find("secret") != std::string::npos;
}

namespace {

// One key=value line of an option section, split at the first '='.
struct TOptionLine {
  std::string key;
  std::string value;
};

// The keys of a section; nothing when the section is absent.
std::optional<std::vector<TOptionLine>> SectionKeys(TOptions& options, const std::string& section) {
  // The section's existence is checked case-insensitively first, so a missing section can be told
  // apart from an empty one. Each value line is split at its first '=', e.g. "Port=25" gives key
  // "Port" and value "25". A line without '=' becomes a key with an empty value.
  const std::vector<std::string> sections = options.ReadSections();
  const bool exists = std::any_of(sections.begin(), sections.end(),
                                  [&](const std::string& s) { return EqualsNoCase(s, section); });
  if (!exists) return std::nullopt;
  std::vector<TOptionLine> keys;
  for (const std::string& line : options.ReadSectionValues(section)) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      keys.push_back({line, ""});
    } else {
      keys.push_back({line.substr(0, equals), line.substr(equals + 1)});
    }
  }
  return keys;
}

}  // namespace

void RunOptions(TContext& c, const std::vector<std::string>& args) {
  const std::string usage =
      "options needs: list [SECTION] | get SECTION KEY | set SECTION KEY VALUE";
  if (args.empty()) throw TUsageError(usage);
  const std::string action = LowerAscii(args[0]);
  // Sets the argument count each action needs: list takes 1 or 2, get takes 3, set takes 4. "list
  // a b" has 3 arguments, so it expects 1 and fails as a usage error, and an unknown action maps
  // to 0.
  const size_t wanted = action == "list"  ? (args.size() == 2 ? 2 : 1)
                        : action == "get" ? 3
                        : action == "set" ? 4
                                          : 0;
  if (wanted == 0 || args.size() != wanted) throw TUsageError(usage);

  TRefHolder<TOptions> options(Required(OpenOptions(c.Drivers()), "the server's options"));
  // A bare list prints only the section names.
  if (action == "list" && args.size() == 1) {
    std::vector<TRow> rows;
    for (const std::string& section : options->ReadSections())
      rows.push_back({TCell::Text(Utf8FromAnsi(section))});
    if (c.line.json) {
      WriteJsonArray(c.Out(), {"section"}, rows);
    } else {
      WriteTable(c.Out(), {"section"}, rows);
    }
    return;
  }

  const std::string section = AnsiFromUtf8(args[1], "the section");
  // Set writes without checking that the section exists.
  if (action == "set") {
    const std::string key = AnsiFromUtf8(args[2], "the key");
    std::string value = args[3];
    // "-" is read from the prompt only for secret-looking keys; for other keys "-" is stored as
    // given.
    if (value == "-" && IsSecretOptionKey(key)) value = c.ReadSecret("the value of " + args[2]);
    if (!options->WriteString(section, key, AnsiFromUtf8(value, "the value")))
      throw TCommandError("the server refused to set " + args[1] + "/" + args[2]);
    return;
  }

  // Both list with a section and get fail when the section is absent.
  const std::optional<std::vector<TOptionLine>> keys = SectionKeys(*options, section);
  if (!keys) throw TCommandError("no option section '" + args[1] + "'");
  if (action == "list") {
    std::vector<TRow> rows;
    for (const TOptionLine& line : *keys) {
      // A secret is masked when it is non-empty and its lowercased key is not in reveal.
      const bool hidden = IsSecretOptionKey(line.key) && !line.value.empty() &&
                          !c.line.reveal.contains(LowerAscii(line.key));
      rows.push_back({TCell::Text(Utf8FromAnsi(line.key)),
                      TCell::Text(hidden ? "********" : Utf8FromAnsi(line.value))});
    }
    if (c.line.json) {
      WriteJsonArray(c.Out(), {"key", "value"}, rows);
    } else {
      WriteTable(c.Out(), {"key", "value"}, rows);
    }
    return;
  }

  // get: the administrator asks for this one key, so a secret is shown as it is stored.
  const std::string key = AnsiFromUtf8(args[2], "the key");
  // Keys match without regard to case, and the first match wins.
  const auto found = std::find_if(keys->begin(), keys->end(), [&](const TOptionLine& line) {
    return EqualsNoCase(line.key, key);
  });
  if (found == keys->end())
    throw TCommandError("option " + args[1] + "/" + args[2] + " is not set");
  // The section is echoed as it was typed, while the key is shown as it is stored.
  if (c.line.json) {
    WriteJsonObject(c.Out(), {"section", "key", "value"},
                    {TCell::Text(args[1]), TCell::Text(Utf8FromAnsi(found->key)),
                     TCell::Text(Utf8FromAnsi(found->value))});
    c.Out() << '\n';
  } else {
    // Plain output is the bare value only, so it can be used directly in scripts.
    c.Out() << Utf8FromAnsi(found->value) << '\n';
  }
}

}  // namespace quillon::tellwinctl
