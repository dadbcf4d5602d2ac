#pragma once
// The in-memory INI store under the option sets: the option file of the built-in driver (loaded
// when the store is created, its changes brought to the file with UpdateFile), or, without a
// file, the working copy of the remote option mirror. Reference-counted so that a set and the
// records it hands out can share one store; every access is serialised, as records and sets may
// be used from several threads.
//
// The option file may be written by others while a store over it is open: another console on the
// same folder, or a running server on behalf of its consoles. A store therefore never saves its
// whole contents: it keeps the changes made to it, in order, and UpdateFile applies them to the
// file as it is then, under a named mutex that every process writing option files takes.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drivers/remote_option_blocks.h"
#include "foundation/ref_object.h"
#include "platform/ini_file.h"

namespace quillon {

// Held around reading, changing and saving an option file.
inline constexpr char kOptionFileMutexName[] = "Quillon_ServerIni_MH";

class TOptMemIniFile : public TRefObject {
 public:
  // A store without a file: UpdateFile writes nothing.
  TOptMemIniFile() = default;
  // Loads file_name now; a missing file gives an empty store. Throws PlatformError when the file
  // exists but cannot be read.
  explicit TOptMemIniFile(std::string file_name);

  // Empty for a store without a file.
  const std::string& FileName() const { return file_name_; }
  bool HasFile() const { return !file_name_.empty(); }

  // Changes of the store; a store over a file keeps each for UpdateFile. False, with the store
  // unchanged, for what an INI file cannot hold (see platform::IniFile::WriteString).
  // An existing section is left as it is.
  bool AddSection(std::string_view section);
  // Creates the section when missing; the key is created or replaced.
  bool WriteKey(std::string_view section, std::string_view key, std::string_view value);
  void DeleteKey(std::string_view section, std::string_view key);
  // The section with all its keys.
  void EraseSection(std::string_view section);

  // Brings the changes kept since the last call to the file: under kOptionFileMutexName, reads
  // the file as it is now, applies the changes in the order they were made, saves it, and takes
  // the result as the store's contents, so keys that others wrote in the meantime stay on both
  // sides. True when written, when nothing changed, and for a store without a file. False when
  // the file cannot be read or written; the changes are then kept for the next call.
  bool UpdateFile();

  // Runs f(platform::IniFile&) with the store locked and returns its result. The callback may
  // call Access again on the same thread. Changes made this way are for a store without a file:
  // they are not kept for UpdateFile.
  template <typename F>
  decltype(auto) Access(F&& f) {
    std::lock_guard lock(guard_);
    return std::forward<F>(f)(ini_);
  }
  template <typename F>
  decltype(auto) Access(F&& f) const {
    std::lock_guard lock(guard_);
    return std::forward<F>(f)(static_cast<const platform::IniFile&>(ini_));
  }

 private:
  ~TOptMemIniFile() override = default;

  // Applies a change of one entry and keeps it when the store has a file.
  bool Apply(TOptionChanges change);

  std::string file_name_;
  mutable std::recursive_mutex guard_;
  platform::IniFile ini_;
  // The changes not yet in the file, oldest first.
  std::vector<TOptionChanges> pending_;
};

}  // namespace quillon
