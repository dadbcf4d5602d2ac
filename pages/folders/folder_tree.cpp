/*
 * Keeps a folder hierarchy read from the store as a flat list of nodes linked by parent, first
 * child and next sibling numbers, and turns edits into store calls. Create, Update and Delete each
 * check their input, write, then call Reload so that lookups match the store, and return an error
 * text that is empty on success. Names are shown decoded and stored in IMAP UTF-7. The rights
 * helpers turn a bit set into a row of letters and back.
 */
#include "pages/folders/folder_tree.h"

#include <algorithm>
#include <cwctype>

#include "foundation/text_encodings.h"
#include "model/custom_record.h"

namespace quillon::pages {
namespace {

// Letter i and caption i stand for bit i of the rights.
constexpr char kRightLetters[] = "lrswipcda";
constexpr const char* kRightCaptions[kFolderRightCount] = {
    "(l) Lookup folder",      "(r) Read messages",   "(s) Seen flag store",
    "(w) Write other flags",  "(i) Insert messages", "(p) Post mail",
    "(c) Create sub-folders", "(d) Delete messages", "(a) Administer folder"};

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) c = static_cast<char16_t>(std::towlower(c));
  return text;
}

// The record block the store takes for a folder's editable fields (its path is set apart).
std::vector<uint8_t> FieldsBlock(const TFolderFields& fields) {
  const std::vector<uint8_t> sharing = GroupAccessListBytes(fields.sharing);
  return TBlockBuilder()
      .Int(TFolder::kFlags, fields.flags)
      .Bytes(TFolder::kGroupAccess, sharing.data(), static_cast<uint32_t>(sharing.size()))
      .Build();
}

}  // namespace

// Each set bit puts its letter at its position, and every other position gets a dash: rights 5
// (bits 0 and 2) begin "l-s".
std::string FolderRightsText(int32_t rights) {
  std::string text(kFolderRightCount, '-');
  for (int bit = 0; bit < kFolderRightCount; ++bit)
    if (rights & (1 << bit)) text[bit] = kRightLetters[bit];
  return text;
}

// Any character other than a dash sets the bit of its position, so "l-s" and "x-y" both give 5;
// text past the right count is ignored.
int32_t ParseFolderRights(std::string_view text) {
  int32_t rights = 0;
  for (size_t i = 0; i < text.size() && i < kFolderRightCount; ++i)
    if (text[i] != '-') rights |= 1 << i;
  return rights;
}

const char* FolderRightCaption(int bit) {
  return bit >= 0 && bit < kFolderRightCount ? kRightCaptions[bit] : "";
}

std::string CheckFolderName(std::u16string_view name) {
  if (name.empty()) return "Folder name cannot be empty.";
  if (name.find_first_of(u"/#$") != std::u16string_view::npos)
    return "Folder name cannot contain \"/\", \"#\" or \"$\".";
  // A name that does not come back unchanged from encoding and decoding is refused.
  if (ImapUtf7Decode(ImapUtf7Encode(name)) != name) return "Invalid folder name.";
  return {};
}

TFolderTree::TFolderTree(TFolders* folders) : folders_(static_cast<TFolders*>(folders->AddRef())) {}

bool TFolderTree::Reload() {
  nodes_ = folders_->ReadTree();
  error_.clear();
  lost_ = 0;
  // Without the root Reload fails, and lost_ keeps 0.
  if (Find(TFolder::kRootNumber) == nullptr) {
    error_ = "Cannot get root folder";
    return false;
  }
  for (const TFolderNode& node : nodes_)
    if (node.id != TFolder::kRootNumber && node.parent == 0) ++lost_;
  // A folder below a lost one is linked to it and so lost as well.
  for (const TFolderNode& node : nodes_) {
    // Walks up to the top of each chain. A node counts as lost when that top is a parent-0 node
    // other than the root: C under B, where B has parent 0 and is not the root, counts C here, and
    // B was counted by the loop above. A chain broken by a missing parent counts nothing.
    const TFolderNode* up = &node;
    while (up != nullptr && up->parent != 0) up = Find(up->parent);
    if (up != nullptr && up != &node && up->id != TFolder::kRootNumber) ++lost_;
  }
  return true;
}

const TFolderNode* TFolderTree::Find(int32_t id) const {
  for (const TFolderNode& node : nodes_)
    if (node.id == id) return &node;
  return nullptr;
}

std::vector<int32_t> TFolderTree::Children(int32_t id) const {
  std::vector<int32_t> children;
  const TFolderNode* node = Find(id);
  for (int32_t child = node ? node->first_child : 0; child != 0;) {
    children.push_back(child);
    const TFolderNode* next = Find(child);
    child = next ? next->next_sibling : 0;
  }
  // Children are ordered by lower-cased display name, stable for equal names; a sibling number not
  // found ends the walk above.
  std::stable_sort(children.begin(), children.end(), [this](int32_t a, int32_t b) {
    return Lower(DisplayName(a)) < Lower(DisplayName(b));
  });
  return children;
}

std::u16string TFolderTree::DisplayName(int32_t id) const {
  // The root always shows as $ROOT$, whatever its stored name.
  if (id == TFolder::kRootNumber) return u"$ROOT$";
  const TFolderNode* node = Find(id);
  return node ? ImapUtf7Decode(node->name) : std::u16string();
}

TFolderFields TFolderTree::Fields(int32_t id) const {
  TFolderFields fields;
  const TFolderNode* node = Find(id);
  // An unknown number gives default fields.
  if (node == nullptr) return fields;
  fields.name = DisplayName(id);
  fields.flags = node->flags;
  if (node->record) fields.sharing = node->record->GroupAccess();
  return fields;
}

std::string TFolderTree::Create(int32_t parent, const TFolderFields& fields, int32_t* created) {
  std::string message = CheckFolderName(fields.name);
  if (message.empty()) {
    const std::vector<uint8_t> block = FieldsBlock(fields);
    TRefHolder<TFolder> folder(
        folders_->CreateFolder(parent, ImapUtf7Encode(fields.name), block.data()));
    if (!folder)
      message = "Cannot create the folder: the parent is gone or a folder of that name exists.";
    else if (created != nullptr)
      *created = folder->Number();
  }
  // Reload runs even after a refused name or a failed create, so the tree matches the store.
  Reload();
  return message;
}

std::string TFolderTree::Update(int32_t id, const TFolderFields& fields) {
  std::string message = CheckFolderName(fields.name);
  const TFolderNode* node = Find(id);
  if (message.empty() && (node == nullptr || id == TFolder::kRootNumber))
    message = "The root folder cannot be changed.";
  if (message.empty()) {
    const std::string stored = ImapUtf7Encode(fields.name);
    TWriteOperation operation(*folders_);
    const std::vector<uint8_t> block = FieldsBlock(fields);
    // Fields are written by the node's path first, and the folder is renamed only when the encoded
    // name differs; node is read here, before Reload replaces nodes_.
    if (!folders_->Update(block.data(), node->path))
      message = "Cannot save the folder.";
    else if (stored != node->name && !folders_->RenameFolder(id, stored))
      message = "Cannot rename the folder: a folder of that name exists.";
  }
  Reload();
  return message;
}

std::string TFolderTree::Delete(int32_t id, bool with_messages) {
  std::string message;
  if (id == TFolder::kRootNumber)
    message = "The root folder cannot be deleted.";
  else if (!folders_->DeleteTree(id, with_messages))
    message = "Cannot delete the folder.";
  Reload();
  return message;
}

}  // namespace quillon::pages
