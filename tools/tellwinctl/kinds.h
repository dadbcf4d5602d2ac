#pragma once
// The kinds of records the console lists, shows, adds, changes and deletes: one per data set,
// each with the parent records that lead to it (a domain for users; a domain and a user for
// folders; a domain, a user and a folder for messages and access lists).

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tellwinctl/context.h"

namespace quillon::tellwinctl {

class TKind {
 public:
  TKind(std::string name, std::vector<std::string> aliases, std::vector<std::string> parents,
        std::string key, std::string summary)
      : name_(std::move(name)),
        aliases_(std::move(aliases)),
        parents_(std::move(parents)),
        key_(std::move(key)),
        summary_(std::move(summary)) {}
  virtual ~TKind() = default;

  const std::string& Name() const { return name_; }
  const std::vector<std::string>& Aliases() const { return aliases_; }
  // The names of the parent arguments in usage texts ("DOMAIN", "USER", "FOLDER").
  const std::vector<std::string>& Parents() const { return parents_; }
  // The name of the key argument in usage texts ("NAME", "NUMBER" ...).
  const std::string& Key() const { return key_; }
  const std::string& Summary() const { return summary_; }
  virtual bool ListOnly() const { return false; }

  virtual void List(TContext& context, const std::vector<std::string>& parents) const = 0;
  virtual void Show(TContext& context, const std::vector<std::string>& parents,
                    const std::string& key) const = 0;
  // Assignments are "field=value" words.
  virtual void Add(TContext& context, const std::vector<std::string>& parents,
                   const std::vector<std::string>& assignments) const = 0;
  virtual void Change(TContext& context, const std::vector<std::string>& parents,
                      const std::string& key,
                      const std::vector<std::string>& assignments) const = 0;
  virtual void Delete(TContext& context, const std::vector<std::string>& parents,
                      const std::string& key) const = 0;
  // The field names with how they may be used and what they hold.
  virtual void WriteFields(std::ostream& out, bool json) const = 0;

 private:
  std::string name_;
  std::vector<std::string> aliases_;
  std::vector<std::string> parents_;
  std::string key_;
  std::string summary_;
};

const std::vector<std::unique_ptr<TKind>>& Kinds();
// By name or alias, in any case; nil when none.
const TKind* FindKind(std::string_view name);

// The audit search: by "number" (16 hexadecimal digits), "sender" or "recipient".
void RunAudit(TContext& context, const std::vector<std::string>& args);
// "options list [SECTION]", "options get SECTION KEY", "options set SECTION KEY VALUE".
void RunOptions(TContext& context, const std::vector<std::string>& args);
// Whether an option key holds a secret (its name mentions a password).
bool IsSecretOptionKey(std::string_view key);

}  // namespace quillon::tellwinctl
