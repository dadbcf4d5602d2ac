#include "drivers/opt_mem_ini_file.h"

namespace quillon {

TOptMemIniFile::TOptMemIniFile(std::string file_name) : file_name_(std::move(file_name)) {
  ini_.Load(file_name_);
}

bool TOptMemIniFile::UpdateFile() const {
  if (!HasFile()) return true;
  std::lock_guard lock(guard_);
  return ini_.Save(file_name_);
}

}  // namespace quillon
