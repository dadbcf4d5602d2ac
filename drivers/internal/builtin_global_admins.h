#pragma once
// The global administrators of the built-in driver (data-set type 26): the lines of the server's
// file "GlobalAdmins", each the name, one blank and the password in the scrambled form (which
// holds no blank). The lines live only inside one read or write operation, taken under the named
// mutex that the server uses for the same file, so both see whole files.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/named_mutex.h"

#include "builtin_set.h"

namespace quillon {

inline constexpr char kGlobalAdminsIdentifier[] = "$Internal$\\GlobalAdmins";

// One administrator: tag 1 the name, tag 2 the password field as stored.
class TBuiltinGlobalAdmin : public TCustomBuiltinRecord {
 public:
  TBuiltinGlobalAdmin(std::string name, std::string password)
      : name_(std::move(name)), password_(std::move(password)) {}
  const std::string& Name() const { return name_; }

 protected:
  void WriteItems() override;

 private:
  std::string name_;
  std::string password_;
};

class TBuiltinGlobalAdmins : public TCustomBuiltinSet {
 public:
  // Over BuiltinFilePath("GlobalAdmins"). Throws PlatformError when the mutex cannot be opened.
  TBuiltinGlobalAdmins();
  explicit TBuiltinGlobalAdmins(std::string file_name);

 protected:
  ~TBuiltinGlobalAdmins() override;

  void DoBeginRead() override;
  void DoEndRead() override;
  void DoBeginWrite() override;
  void DoEndWrite() override;
  int32_t DoCount() override;
  TCustomBuiltinRecord* DoFind(std::string_view key) override;
  TCustomBuiltinRecord* DoNext(TCustomBuiltinRecord* after) override;
  // Refuses (-1) a name that is empty, already present or holds a control character, and a
  // password field with a blank or a control character: either would break the file's lines.
  int32_t DoInsert(const uint8_t* block, TCustomBuiltinRecord** record) override;
  int32_t DoUpdate(const uint8_t* changes, std::string_view key) override;
  bool DoDelete(std::string_view key) override;
  int32_t DoCountByValue(const uint8_t* item, int32_t match) override;

 private:
  struct Admin {
    std::string name;
    std::string password;
  };

  void Begin(bool write);
  void End(bool write);
  // The lines, loaded on first use inside an operation; nullptr outside one or when the file
  // could not be read.
  std::vector<Admin>* Lines();
  bool Save() const;
  // Index of the administrator of that name, or the count.
  size_t IndexOf(std::string_view name) const;

  std::string file_name_;
  std::unique_ptr<platform::NamedMutex> mutex_;
  int reads_ = 0;
  int writes_ = 0;
  int held_ = 0;
  bool load_failed_ = false;
  std::optional<std::vector<Admin>> admins_;
};

}  // namespace quillon
