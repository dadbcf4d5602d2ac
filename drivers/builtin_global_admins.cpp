/*
 * Keeps the global administrators as "name password" lines in one file, parsed on first use inside
 * a read or write bracket. Begin and End take and release a named mutex and count open brackets in
 * reads_ and writes_; the parsed lines in admins_ stay until the last bracket closes. Lookups go
 * through Lines(), which gives nullptr outside a bracket or after a failed read, and through
 * IndexOf, which compares upper-cased names. Changes touch only the lines in memory and reach the
 * file when a write bracket ends, through a temporary file renamed into place.
 */
#include "builtin_global_admins.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <random>

#include "drivers/builtin_names.h"
#include "drivers/builtin_settings.h"
#include "drivers/driver_abi.h"
#include "drivers/global_admins_mutex.h"

namespace quillon {

namespace {

bool HasControl(std::string_view text) {
  for (const char c : text) {
    // Bytes below 0x20 and DEL count as control; bytes from 0x80 up are allowed because the test
    // is unsigned.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool ValidName(std::string_view name) {
  return !name.empty() && !HasControl(name);
}

bool ValidPassword(std::string_view password) {
  // A password may be empty but may not hold a blank, since Lines splits a line at its last blank.
  return !HasControl(password) && password.find(' ') == std::string_view::npos;
}

// The whole file; an empty text for a missing file, nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file counts as an empty list of administrators, not as a failure.
    if (errno == ENOENT) return std::string();
    return std::nullopt;
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return std::nullopt;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

// Replaces the file through a temporary file renamed into place, so a reader never sees half a
// file. A new file is readable by its owner only: the scrambled form is reversible.
bool WriteWholeFile(const std::string& path, std::string_view text) {
  struct stat st {};
  // An existing file's mode is carried over to its replacement; a new file gets 0600.
  const bool exists = stat(path.c_str(), &st) == 0;
  std::random_device random;
  std::string temporary;
  int fd = -1;
  // Up to 16 random names such as path + ".~123456789"; O_EXCL never reuses an existing file, and
  // any error other than EEXIST stops at once.
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    temporary = path + ".~" + std::to_string(random() % 1000000000u);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // The 07777 mask keeps only permission bits, dropping the file-type bits of st_mode.
  bool ok = !exists || fchmod(fd, st.st_mode & 07777) == 0;
  while (ok && !text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, so the loop cannot spin.
    ok = written > 0;
    if (ok) text.remove_prefix(static_cast<size_t>(written));
  }
  // fsync runs before rename so the renamed file holds its data; close always runs, and on any
  // failure the temporary file is unlinked and the old file stays.
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

void HandOut(TCustomBuiltinRecord* made, TCustomBuiltinRecord** record) {
  // When the caller wants no record, the new one is passed to Release instead of being kept.
  if (record != nullptr) {
    *record = made;
  } else {
    Release(made);
  }
}

}  // namespace

void TBuiltinGlobalAdmin::WriteItems() {
  AddText(1, name_);
  AddText(2, password_);
}

TBuiltinGlobalAdmins::TBuiltinGlobalAdmins()
    : TBuiltinGlobalAdmins(BuiltinFilePath(kGlobalAdminsFileName)) {}

TBuiltinGlobalAdmins::TBuiltinGlobalAdmins(std::string file_name)
    : TCustomBuiltinSet(kGlobalAdmins, kGlobalAdminsIdentifier),
      file_name_(std::move(file_name)),
      mutex_(platform::OpenNamedMutex(kGlobalAdminsMutexName)) {}

TBuiltinGlobalAdmins::~TBuiltinGlobalAdmins() {
  // Unlocks as many times as this object still holds the mutex; exceptions from Unlock are
  // swallowed.
  for (; held_ > 0; --held_) {
    try {
      mutex_->Unlock();
    } catch (const std::exception&) {
      // Held by another thread of this process: it goes when that thread's holder ends.
    }
  }
}

void TBuiltinGlobalAdmins::Begin(bool write) {
  try {
    mutex_->Lock();
    ++held_;
  } catch (const std::exception&) {
    // The bracket still opens when locking fails: the counter below is raised anyway so End stays
    // balanced.
    BuiltinLog("Can't lock the global administrators");
  }
  ++(write ? writes_ : reads_);
}

void TBuiltinGlobalAdmins::End(bool write) {
  int& level = write ? writes_ : reads_;
  // An End without a matching Begin does nothing.
  if (level == 0) return;
  // Lines never loaded were never changed; lines that failed to load must not replace the file.
  if (write && admins_ && !Save()) {
    BuiltinLog("Can't write file '" + file_name_ + "'");
  }
  --level;
  // With no bracket open the cache is dropped, so the next bracket reads the file again and a
  // failed read can be retried.
  if (reads_ + writes_ == 0) {
    admins_.reset();
    load_failed_ = false;
  }
  // Unlocks only a lock actually taken, since Begin may have failed to lock.
  if (held_ > 0) {
    try {
      mutex_->Unlock();
      --held_;
    } catch (const std::exception&) {
    }
  }
}

void TBuiltinGlobalAdmins::DoBeginRead() {
  Begin(false);
}

void TBuiltinGlobalAdmins::DoEndRead() {
  End(false);
}

void TBuiltinGlobalAdmins::DoBeginWrite() {
  Begin(true);
}

void TBuiltinGlobalAdmins::DoEndWrite() {
  End(true);
}

std::vector<TBuiltinGlobalAdmins::Admin>* TBuiltinGlobalAdmins::Lines() {
  // Outside a bracket, or after a failed read in the current one, no lines are offered.
  if (reads_ + writes_ == 0 || load_failed_) return nullptr;
  if (admins_) return &*admins_;
  const std::optional<std::string> text = ReadWholeFile(file_name_);
  if (!text) {
    load_failed_ = true;
    BuiltinLog("Can't read file '" + file_name_ + "'");
    return nullptr;
  }
  std::vector<Admin> admins;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == rest.npos ? rest.size() : end + 1);
    // The CR is stripped so both LF and CRLF files parse; blank lines are skipped.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // The password field holds no blank, so the last blank ends the name.
    const size_t blank = line.rfind(' ');
    // Example: "Ann Lee secret" gives name "Ann Lee" and password "secret"; "Ann" gives an empty
    // password.
    if (blank == line.npos) {
      admins.push_back({std::string(line), {}});
    } else {
      admins.push_back({std::string(line.substr(0, blank)), std::string(line.substr(blank + 1))});
    }
  }
  admins_ = std::move(admins);
  return &*admins_;
}

bool TBuiltinGlobalAdmins::Save() const {
  std::string text;
  // An empty password is written as "name " followed by CRLF, which Lines reads back as an empty
  // password.
  for (const Admin& admin : *admins_) text += admin.name + " " + admin.password + "\r\n";
  return WriteWholeFile(file_name_, text);
}

size_t TBuiltinGlobalAdmins::IndexOf(std::string_view name) const {
  // Gives the index of the first line whose upper-cased name matches, or size() when none does.
  const std::string wanted = UpperName(name);
  for (size_t i = 0; i < admins_->size(); ++i) {
    if (UpperName((*admins_)[i].name) == wanted) return i;
  }
  return admins_->size();
}

int32_t TBuiltinGlobalAdmins::DoCount() {
  const std::vector<Admin>* lines = Lines();
  return lines ? static_cast<int32_t>(lines->size()) : 0;
}

TCustomBuiltinRecord* TBuiltinGlobalAdmins::DoFind(std::string_view key) {
  const std::vector<Admin>* lines = Lines();
  if (lines == nullptr) return nullptr;
  const size_t at = IndexOf(key);
  if (at == lines->size()) return nullptr;
  return new TBuiltinGlobalAdmin((*lines)[at].name, (*lines)[at].password);
}

TCustomBuiltinRecord* TBuiltinGlobalAdmins::DoNext(TCustomBuiltinRecord* after) {
  const std::vector<Admin>* lines = Lines();
  if (lines == nullptr) return nullptr;
  size_t next = 0;
  if (after != nullptr) {
    const auto* current = dynamic_cast<const TBuiltinGlobalAdmin*>(after);
    if (current == nullptr) return nullptr;
    // The walk continues by name, not by position, so it survives lines erased before it; a name
    // no longer present ends the walk.
    const size_t at = IndexOf(current->Name());
    if (at == lines->size()) return nullptr;
    next = at + 1;
  }
  if (next >= lines->size()) return nullptr;
  return new TBuiltinGlobalAdmin((*lines)[next].name, (*lines)[next].password);
}

int32_t TBuiltinGlobalAdmins::DoInsert(const uint8_t* block, TCustomBuiltinRecord** record) {
  const std::optional<std::string> name = BlockText(block, 1);
  // A name item and an open write bracket are required; the password item defaults to empty, and
  // -1 means failure.
  if (!name || writes_ == 0) return -1;
  const std::string password = BlockText(block, 2).value_or("");
  std::vector<Admin>* lines = Lines();
  if (lines == nullptr || !ValidName(*name) || !ValidPassword(password)) return -1;
  // A second line of the same name would keep a deleted administrator's access alive.
  if (IndexOf(*name) != lines->size()) return -1;
  // Appended at the end, so a walk in progress meets it last.
  lines->push_back({*name, password});
  HandOut(new TBuiltinGlobalAdmin(*name, password), record);
  return 0;
}

int32_t TBuiltinGlobalAdmins::DoUpdate(const uint8_t* changes, std::string_view key) {
  std::vector<Admin>* lines = Lines();
  if (lines == nullptr || writes_ == 0) return -1;
  const size_t at = IndexOf(key);
  if (at == lines->size()) return -1;
  // Changes go to a copy, so a refused update leaves the line as it was.
  Admin changed = (*lines)[at];
  if (std::optional<std::string> name = BlockText(changes, 1)) changed.name = std::move(*name);
  if (std::optional<std::string> password = BlockText(changes, 2)) {
    changed.password = std::move(*password);
  }
  if (!ValidName(changed.name) || !ValidPassword(changed.password)) return -1;
  const size_t other = IndexOf(changed.name);
  // Renaming to another line's name is refused; changing only the case of a line's own name is
  // allowed, because then other equals at.
  if (other != at && other != lines->size()) return -1;
  (*lines)[at] = std::move(changed);
  return 0;
}

bool TBuiltinGlobalAdmins::DoDelete(std::string_view key) {
  std::vector<Admin>* lines = Lines();
  if (lines == nullptr || writes_ == 0) return false;
  const size_t at = IndexOf(key);
  if (at == lines->size()) return false;
  // Only the lines in memory change; the file follows when the write bracket ends.
  lines->erase(lines->begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

int32_t TBuiltinGlobalAdmins::DoCountByValue(const uint8_t* item, int32_t match) {
  const std::optional<std::string> name = ItemText(item, 1);
  const std::vector<Admin>* lines = Lines();
  if (!name || lines == nullptr) return 0;
  const std::string upper = UpperName(*name);
  int32_t count = 0;
  for (const Admin& admin : *lines) {
    // Non-zero match compares exactly, 0 compares upper-cased: for name "ann" and a line "Ann",
    // match 0 counts 1 and match -1 counts 0.
    if (match != 0 ? admin.name == *name : UpperName(admin.name) == upper) ++count;
  }
  return count;
}

}  // namespace quillon
