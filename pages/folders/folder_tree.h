#pragma once
// A user's folder tree as the folders window edits it: the folders read from the user's folder
// set, their children sorted by name, and the changes the window makes (a new folder under a
// parent, a new name, flags, the groups a folder is shared with, a recursive delete). Plain
// class without widgets so that it is tested headless.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/custom_set.h"
#include "model/field_codecs.h"
#include "model/folder.h"

namespace quillon::pages {

// The nine folder rights, bit 0 first: l r s w i p c d a.
inline constexpr int kFolderRightCount = 9;
inline constexpr int32_t kAllFolderRights = (1 << kFolderRightCount) - 1;
// "lrswipcda" with "-" for each right that is not set.
std::string FolderRightsText(int32_t rights);
// Any character other than "-" at a position sets that right.
int32_t ParseFolderRights(std::string_view text);
// The caption of a right's check box, "(l) Lookup folder" and so on.
const char* FolderRightCaption(int bit);

// What the window edits of one folder; the name is the Unicode form the user sees.
struct TFolderFields {
  std::u16string name;
  int32_t flags = 0;
  std::vector<TGroupAccess> sharing;
};

// Empty when `name` can be stored as a folder name, else the message: not empty, no "/", none of
// the characters the console keeps out of names, and the same text after the stored form and back.
std::string CheckFolderName(std::u16string_view name);

class TFolderTree {
 public:
  // Takes a reference to the set.
  explicit TFolderTree(TFolders* folders);

  // Reads the tree again. False (with Error() set) when the set has no root folder.
  bool Reload();
  const std::string& Error() const { return error_; }
  // Folders that no path from the root reaches.
  int LostCount() const { return lost_; }

  const TFolderNode* Find(int32_t id) const;
  // The children of a folder sorted by name without regard to case.
  std::vector<int32_t> Children(int32_t id) const;
  // The Unicode form of a folder's name; "$ROOT$" for the root.
  std::u16string DisplayName(int32_t id) const;
  TFolderFields Fields(int32_t id) const;

  // Each returns an empty text on success, else the message to show; the tree is read again in
  // both cases. Create stores the new folder's number in `created`.
  std::string Create(int32_t parent, const TFolderFields& fields, int32_t* created = nullptr);
  std::string Update(int32_t id, const TFolderFields& fields);
  std::string Delete(int32_t id, bool with_messages);

 private:
  TRefHolder<TFolders> folders_;
  std::vector<TFolderNode> nodes_;
  std::string error_;
  int lost_ = 0;
};

}  // namespace quillon::pages
