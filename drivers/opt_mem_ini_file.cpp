/*
 * Applies option changes to the in-memory INI at once and, for a store with a file, queues them so
 * that UpdateFile can replay them onto the file as it is on disk. The replay reloads the file and
 * saves it while holding a named mutex shared with other processes. Edits made to the file
 * elsewhere since loading are therefore kept rather than overwritten.
 */
#include "opt_mem_ini_file.h"

#include <exception>
#include <memory>

#include "platform/named_mutex.h"

namespace quillon {

TOptMemIniFile::TOptMemIniFile(std::string file_name) : file_name_(std::move(file_name)) {
  ini_.Load(file_name_);
}

bool TOptMemIniFile::Apply(TOptionChanges change) {
  std::lock_guard lock(guard_);
  // Each change holds one entry, and an entry the store refuses leaves it as it was.
  if (ApplyOptionChanges(ini_, change) != 0) return false;
  // Only accepted changes are queued; a store without a file never queues any.
  if (HasFile()) pending_.push_back(std::move(change));
  return true;
}

bool TOptMemIniFile::AddSection(std::string_view section) {
  return Apply({{{std::string(section), {}}}, {}});
}

bool TOptMemIniFile::WriteKey(std::string_view section, std::string_view key,
                              std::string_view value) {
  return Apply({{{std::string(section), {{std::string(key), std::string(value)}}}}, {}});
}

void TOptMemIniFile::DeleteKey(std::string_view section, std::string_view key) {
  Apply({{}, {{std::string(section), {{std::string(key), std::string()}}}}});
}

void TOptMemIniFile::EraseSection(std::string_view section) {
  Apply({{}, {{std::string(section), {}}}});
}

bool TOptMemIniFile::UpdateFile() {
  if (!HasFile()) return true;
  std::lock_guard lock(guard_);
  if (pending_.empty()) return true;
  try {
    const std::unique_ptr<platform::NamedMutex> mutex =
        platform::OpenNamedMutex(kOptionFileMutexName);
    platform::NamedMutexLock file_lock(*mutex);
    platform::IniFile current;
    current.Load(file_name_);
    for (const TOptionChanges& change : pending_) ApplyOptionChanges(current, change);
    if (!current.Save(file_name_)) return false;
    // After a failed save or an exception, pending_ stays as it was, so the next UpdateFile tries
    // again.
    ini_ = std::move(current);
    pending_.clear();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace quillon
