#include "standins/server/admin_file.h"

#include <exception>
#include <fstream>
#include <memory>

#include "drivers/global_admins_mutex.h"
#include "foundation/ascii_text.h"
#include "foundation/password_encoding.h"
#include "platform/named_mutex.h"

namespace quillon::server {

namespace {

// Unlocks the mutex when the scope ends.
class HeldMutex {
 public:
  explicit HeldMutex(platform::NamedMutex& mutex) : mutex_(mutex) {}
  ~HeldMutex() { mutex_.Unlock(); }
  HeldMutex(const HeldMutex&) = delete;
  HeldMutex& operator=(const HeldMutex&) = delete;

 private:
  platform::NamedMutex& mutex_;
};

}  // namespace

AdminLookup FindAdmin(const std::string& file, std::string_view name, TAdminCredentials& out,
                      std::chrono::milliseconds wait) {
  std::unique_ptr<platform::NamedMutex> mutex;
  try {
    mutex = platform::OpenNamedMutex(kGlobalAdminsMutexName);
  } catch (const std::exception&) {
    return AdminLookup::kUnavailable;
  }
  if (!mutex->TryLockFor(wait)) return AdminLookup::kUnavailable;
  const HeldMutex held(*mutex);

  std::ifstream in(file, std::ios::binary);
  if (!in) return AdminLookup::kNotFound;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t blank = line.find(' ');
    const std::string_view line_name =
        std::string_view(line).substr(0, blank == std::string::npos ? line.size() : blank);
    if (line_name.empty()) continue;
    if (!name.empty() && !EqualsNoCase(line_name, name)) continue;
    out.name = std::string(line_name);
    const std::string field = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    out.password = DecryptPassword(field);
    // A field that does not decode reads as the empty password, which must not let anyone in;
    // only the stored form of the empty password stands for it.
    if (out.password.empty() && field != EncryptPassword("")) return AdminLookup::kBadPassword;
    return AdminLookup::kFound;
  }
  if (in.bad()) return AdminLookup::kUnavailable;
  return AdminLookup::kNotFound;
}

}  // namespace quillon::server
