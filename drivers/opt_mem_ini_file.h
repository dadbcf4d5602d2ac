#pragma once
// The in-memory INI store under the option sets: the option file of the built-in driver (loaded
// when the store is created, written back with UpdateFile), or, without a file, the working copy
// of the remote option mirror. Reference-counted so that a set and the records it hands out can
// share one store; every access is serialised, as records and sets may be used from several
// threads.

#include <mutex>
#include <string>
#include <utility>

#include "foundation/ref_object.h"
#include "platform/ini_file.h"

namespace quillon {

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

  // Writes the store to its file. True when written, and for a store without a file.
  bool UpdateFile() const;

  // Runs f(platform::IniFile&) with the store locked and returns its result. The callback may
  // call Access again on the same thread.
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

  std::string file_name_;
  mutable std::recursive_mutex guard_;
  platform::IniFile ini_;
};

}  // namespace quillon
