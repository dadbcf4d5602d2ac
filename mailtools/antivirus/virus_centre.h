#pragma once
// The plug-in dialog's model: the checkers of the checker list file as rows, and the commands
// that add, set up, order and delete them. Nothing reaches the file or the console's list of
// checkers before Accept; a closed dialog without Accept leaves both as they were.

#include <string>
#include <vector>

#include "mailtools/antivirus/av_checker_list.h"

namespace quillon {

inline constexpr char kCannotInitializePlugin[] = "Cannot initialize the plug-in";

struct TCheckerRow {
  std::string name;
  std::string version;
  std::string status;  // "OK" or "Error"
  std::string path;    // where the library was loaded from
};

class TVirusCentre {
 public:
  // Reads the file: the console's list of checkers is rebuilt from it, and the dialog starts
  // with the same checkers.
  explicit TVirusCentre(std::string list_file);

  const std::string& ListFile() const { return list_file_; }
  int Count() const { return static_cast<int>(checkers_.size()); }
  TAVChecker& Checker(int row) const { return *checkers_.at(static_cast<size_t>(row)); }
  TCheckerRow Row(int row) const;

  // What the commands allow for the selected row (-1: none).
  bool CanConfigure(int row) const;
  bool CanMoveUp(int row) const { return row > 0 && row < Count(); }
  bool CanMoveDown(int row) const { return row >= 0 && row + 1 < Count(); }
  bool CanDelete(int row) const { return row >= 0 && row < Count(); }

  // Loads the library at path as a new last row, set up first when it asks for it. The error
  // text (kCannotInitializePlugin) when it does not load, its set-up fails or it is not ready;
  // empty on success.
  std::string Add(const std::string& path);
  // Runs the checker's set-up and reads its configuration data again; failures change nothing.
  void Configure(int row);
  // The row the moved checker is in afterwards.
  int MoveUp(int row);
  int MoveDown(int row);
  // The question asked before Delete.
  std::string DeleteQuestion(int row) const;
  // The row to select afterwards (-1 when none is left).
  int Delete(int row);
  // The console's list becomes the dialog's, the deleted checkers are let go and the file is
  // written. False when the file could not be written.
  bool Accept();

 private:
  std::string list_file_;
  std::vector<TCheckerPtr> checkers_;
  std::vector<TCheckerPtr> deleted_;
};

}  // namespace quillon
