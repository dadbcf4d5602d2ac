/*
 * Keeps the dialog's working copy of the checker list in checkers_. The constructor loads it from
 * the list file and also makes the same checkers the process list. Commands change only checkers_.
 * Deleted checkers move to deleted_, so they stay alive until Accept. Accept hands checkers_ to
 * the process list, clears deleted_ and writes the file.
 */
#include "mailtools/antivirus/virus_centre.h"

#include <filesystem>
#include <utility>

namespace quillon {

TVirusCentre::TVirusCentre(std::string list_file) : list_file_(std::move(list_file)) {
  checkers_ = ReadCheckerList(list_file_);
  ReplaceProcessCheckers(checkers_);
}

TCheckerRow TVirusCentre::Row(int row) const {
  TAVChecker& checker = Checker(row);
  return {checker.Name(), checker.Version(), checker.Status() ? "OK" : "Error",
          checker.LoadedPath()};
}

bool TVirusCentre::CanConfigure(int row) const {
  return row >= 0 && row < Count() && Checker(row).ConfigNeeded();
}

std::string TVirusCentre::Add(const std::string& path) {
  std::error_code error;
  // absolute() can fail, and then the path is loaded as given. Otherwise the normalized absolute
  // form is loaded, and Row() later shows that form as the path.
  const std::string full = std::filesystem::absolute(path, error).lexically_normal().string();
  auto checker = std::make_shared<TAVDLLPlugin>();
  checker->Load(error ? path : full);
  if (!checker->Loaded()) return kCannotInitializePlugin;
  // Set-up runs only when the plug-in asks for it. The ready check comes after set-up, so a set-up
  // that leaves the plug-in unready is refused. The configuration data is read last, so it
  // reflects whatever set-up stored.
  if (checker->ConfigNeeded() && !checker->Setup()) return kCannotInitializePlugin;
  if (!checker->Status()) return kCannotInitializePlugin;
  checker->ReadCfgData();
  checkers_.push_back(std::move(checker));
  return {};
}

void TVirusCentre::Configure(int row) {
  if (!CanConfigure(row)) return;
  TAVChecker& checker = Checker(row);
  // The data is read again only when set-up succeeds and the checker reports ready; otherwise the
  // stored data stays as it was.
  if (checker.Setup() && checker.Status()) checker.ReadCfgData();
}

int TVirusCentre::MoveUp(int row) {
  if (!CanMoveUp(row)) return row;
  std::swap(checkers_[static_cast<size_t>(row)], checkers_[static_cast<size_t>(row - 1)]);
  return row - 1;
}

int TVirusCentre::MoveDown(int row) {
  if (!CanMoveDown(row)) return row;
  std::swap(checkers_[static_cast<size_t>(row)], checkers_[static_cast<size_t>(row + 1)]);
  return row + 1;
}

std::string TVirusCentre::DeleteQuestion(int row) const {
  TAVChecker& checker = Checker(row);
  return "OK to delete the anti-virus plug-in\r\n" + checker.Name() + ", version " +
         checker.Version() + "?";
}

int TVirusCentre::Delete(int row) {
  if (!CanDelete(row)) return row;
  // Moving the checker into deleted_ keeps it alive while the console's list may still use it;
  // Accept releases it.
  deleted_.push_back(std::move(checkers_[static_cast<size_t>(row)]));
  checkers_.erase(checkers_.begin() + row);
  // Example: with three rows, Delete(2) leaves two and returns min(2, 1) = 1. Deleting the only
  // row returns min(0, -1) = -1, which means no selection.
  return std::min(row, Count() - 1);
}

bool TVirusCentre::Accept() {
  // The process list is replaced before the file is written.
  ReplaceProcessCheckers(checkers_);
  deleted_.clear();
  return WriteCheckerList(list_file_, checkers_);
}

}  // namespace quillon
