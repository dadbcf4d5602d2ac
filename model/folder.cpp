/*
 * Keeps a user's folders as records whose paths alone define the tree, and builds, edits and
 * deletes that tree. ReadTree collects every folder under one read operation, and LinkFolderTree
 * derives the parent, first-child and next-sibling links from the paths. CreateFolder,
 * RenameFolder and DeleteTree each open a write operation, read the tree again and act on those
 * nodes. Paths are compared through UpperName after NormalizeFolderPath. Messages and access lists
 * are opened through OpenFolderChild, which follows a referral first.
 */
#include "model/folder.h"

#include <algorithm>
#include <map>
#include <set>

#include "drivers/builtin_names.h"
#include "drivers/driver_hooks.h"
#include "foundation/counted_value.h"
#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/tld_container.h"
#include "model/acl.h"
#include "model/message.h"

#include "child_sets.h"
#include "referral.h"

namespace quillon {

namespace {

// The first level is compared with this after UpperName, so the constant must stay upper case.
constexpr std::string_view kInbox = "INBOX";

// Opens a child set of the folder, or of the folder its referral leads to.
template <typename S>
S* OpenFolderChild(TFolder& folder, int32_t type) {
  // Takes its own reference on the folder so that `resolved` can be replaced. reset(target) drops
  // that reference and keeps the new one that GetFolderByReferral hands over.
  TRefHolder<TFolder> resolved(static_cast<TFolder*>(folder.AddRef()));
  if (folder.IsReferral()) {
    TFolder* target = nullptr;
    const TReferralResult result = GetFolderByReferral(folder, target);
    // On failure the reason goes to the error hook and the caller gets nil, not an exception.
    if (result != TReferralResult::kResolved) {
      ReportToErrorHook(
          ReferralMessage(TReferralKind::kFolder, static_cast<int>(result), folder.Name()));
      return nullptr;
    }
    resolved.reset(target);
  }
  return OpenChildSet<S>(*resolved, TFolder::kMessagesDriver, TFolder::kMessagesParams, type,
                         &kDefaultDriverGuid);
}

// The path of a new child `name` of the node.
std::string ChildPath(const TFolderNode& parent, std::string_view name) {
  // Children of the root are top-level, so their path is the bare name. For example, `inbox` under
  // the root gives INBOX, and `Work` under INBOX/Old gives INBOX/Old/Work.
  if (parent.id == TFolder::kRootNumber) return NormalizeFolderPath(name);
  return NormalizeFolderPath(parent.path + "/" + std::string(name));
}

// Id 0 marks a node without a number and is never matched, so a lookup for 0 always fails.
const TFolderNode* FindNode(const std::vector<TFolderNode>& nodes, int32_t id) {
  for (const TFolderNode& node : nodes)
    if (node.id == id && id != 0) return &node;
  return nullptr;
}

// A child of `parent` other than `except` whose name is `name` in any case.
bool SiblingNamed(const std::vector<TFolderNode>& nodes, int32_t parent, std::string_view name,
                  int32_t except) {
  // `except` lets a rename skip the folder itself. CreateFolder passes 0, which skips only
  // unnumbered nodes.
  const std::string upper = UpperName(name);
  for (const TFolderNode& node : nodes)
    if (node.parent == parent && node.id != except && UpperName(node.name) == upper) return true;
  return false;
}

}  // namespace

bool IsValidFolderName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos;
}

void LinkFolderTree(std::vector<TFolderNode>& nodes) {
  std::map<int32_t, size_t> by_id;
  std::map<std::string, size_t> by_path;
  std::set<int32_t> repeated;
  // First pass: clears old links, takes each name from the last path level, and indexes numbered
  // nodes by id and by upper-cased normalized path. The root has no path and stays out of by_path.
  for (size_t i = 0; i < nodes.size(); ++i) {
    TFolderNode& node = nodes[i];
    node.parent = node.first_child = node.next_sibling = 0;
    const size_t slash = node.path.rfind('/');
    node.name = slash == std::string::npos ? node.path : node.path.substr(slash + 1);
    if (node.id == 0) continue;
    // A number seen twice is remembered, so the second pass links neither copy and no child below
    // them.
    if (!by_id.emplace(node.id, i).second) repeated.insert(node.id);
    // emplace keeps the first node of a path, so a later node with the same path never becomes a
    // parent.
    if (node.id != TFolder::kRootNumber)
      by_path.emplace(UpperName(NormalizeFolderPath(node.path)), i);
  }
  const auto root = by_id.find(TFolder::kRootNumber);
  // The last child linked so far, by parent index.
  std::map<size_t, size_t> last_child;
  // Second pass, in list order, so children are appended in the order the store returned them.
  for (size_t i = 0; i < nodes.size(); ++i) {
    TFolderNode& node = nodes[i];
    if (node.id == 0 || node.id == TFolder::kRootNumber || repeated.count(node.id)) continue;
    const std::string path = NormalizeFolderPath(node.path);
    const size_t slash = path.rfind('/');
    size_t parent;
    if (slash == std::string::npos) {
      // A top-level folder is linked only when there is exactly one root node.
      if (root == by_id.end() || repeated.count(TFolder::kRootNumber)) continue;
      parent = root->second;
    } else {
      // The parent is found by the path without its last level. For example, INBOX/Old/Work looks
      // up the upper-cased INBOX/Old.
      const auto found = by_path.find(UpperName(std::string_view(path).substr(0, slash)));
      if (found == by_path.end() || repeated.count(nodes[found->second].id)) continue;
      parent = found->second;
    }
    node.parent = nodes[parent].id;
    // last_child maps a parent's index to the index of its newest child, so appending needs no
    // walk of the sibling list.
    const auto last = last_child.find(parent);
    if (last == last_child.end())
      nodes[parent].first_child = node.id;
    else
      nodes[last->second].next_sibling = node.id;
    last_child[parent] = i;
  }
}

// Only a first level of exactly five letters that reads INBOX in any case is rewritten, and the
// rest keeps its case. For example, inbox/Sent becomes INBOX/Sent, while Inboxes/x and a/inbox
// stay as they are.
std::string NormalizeFolderPath(std::string_view path) {
  const size_t slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  if (first.size() == kInbox.size() && UpperName(first) == kInbox) {
    return std::string(kInbox) + std::string(path.substr(first.size()));
  }
  return std::string(path);
}

uint32_t TFolder::Counter(int index) {
  const std::vector<uint8_t> counters = GetBytes(kCounters);
  // Tag 2 packs four little-endian 32-bit values. A short or missing field gives 0 instead of a
  // read past its end; for example, index 2 needs 12 bytes and reads bytes 8 to 11.
  if (index < 0 || index >= kCounterCount || counters.size() < 4 * size_t(index + 1)) return 0;
  return LoadLe32(counters.data() + 4 * index);
}

TMessages* TFolder::OpenMessages() {
  return OpenFolderChild<TMessages>(*this, kMessages);
}

TAcls* TFolder::OpenAcls() {
  return OpenFolderChild<TAcls>(*this, kAcls);
}

bool TFolders::DeleteFolder(std::string_view path) {
  const std::string name = NormalizeFolderPath(path);
  // The trailing slash keeps a sibling such as Work2 from counting as a child of Work.
  const std::string prefix = UpperName(name) + "/";
  TWriteOperation operation(*this);
  bool has_child = false;
  ForEach([&](TFolder& folder) {
    has_child = UpperName(NormalizeFolderPath(folder.Name())).starts_with(prefix);
    return !has_child;
  });
  if (has_child) throw Error("(TFolders.DeleteFolder) Folder has child and cannot be deleted");
  return Delete(name);
}

bool TFolders::EnsureFirstFolder() {
  TWriteOperation operation(*this);
  // Folder number 1 is the root. It is inserted with 16 zero bytes of counters, one 4-byte slot
  // for each Counter index.
  const std::vector<uint8_t> key = NumberKey(1);
  // An existing root counts as success and nothing is written.
  if (TRefHolder<TCustomRecord> first(FindRecord(key.data())); first) return true;
  const uint8_t counters[16] = {};
  const std::vector<uint8_t> block =
      TBlockBuilder().Int(TFolder::kNumber, 1).Bytes(TFolder::kCounters, counters, 16).Build();
  TRefHolder<TCustomRecord> inserted(InsertRecordBlock(block.data()));
  return static_cast<bool>(inserted);
}

std::vector<TFolderNode> TFolders::ReadTree() {
  TReadOperation operation(*this);
  std::vector<TFolderNode> nodes;
  ForEach([&](TFolder& folder) {
    TFolderNode node;
    node.id = folder.Number();
    node.path = folder.Name();
    node.flags = folder.Flags();
    node.special = !folder.GroupAccess().empty();
    node.record.reset(static_cast<TFolder*>(folder.AddRef()));
    nodes.push_back(std::move(node));
    return true;
  });
  LinkFolderTree(nodes);
  return nodes;
}

TFolder* TFolders::CreateFolder(int32_t parent, std::string_view name, const uint8_t* fields) {
  if (!IsValidFolderName(name)) return nullptr;
  TWriteOperation operation(*this);
  const std::vector<TFolderNode> nodes = ReadTree();
  const TFolderNode* parent_node = FindNode(nodes, parent);
  if (parent_node == nullptr || SiblingNamed(nodes, parent, name, 0)) return nullptr;
  // The new number is one above the highest present, and at least 2 because the root is 1. For
  // example, folders 1, 3 and 7 give 8; gaps are not reused.
  int32_t number = TFolder::kRootNumber;
  for (const TFolderNode& node : nodes) number = std::max(number, node.id);
  TltldContainer block;
  // The block's first four bytes hold the length of what follows, so the whole block is 4 plus
  // that value.
  if (fields != nullptr) block = TltldContainer(fields, size_t{4} + LoadLe32(fields));
  uint8_t number_bytes[4];
  StoreLe32(number_bytes, static_cast<uint32_t>(number + 1));
  block.SetField(TFolder::kNumber, 4, number_bytes);
  const std::string path = ChildPath(*parent_node, name);
  block.SetField(TFolder::kName, static_cast<uint32_t>(path.size()), path.data());
  TRefHolder<TFolder> inserted(Insert(block.Data()));
  // A folder that failed to insert, is a referral, or already has message parameters is returned
  // as it is.
  if (!inserted || inserted->IsReferral() || inserted->GetField(TFolder::kMessagesParams))
    return inserted.release();
  // Without a key of their own, a store may name the folder's messages after its path, which a
  // rename changes: ask the messages' driver for a key, as the server does for its folders.
  TDrvHolder* driver = Drivers() ? Drivers()->Find(inserted->MessagesDriverGuid()) : nullptr;
  if (driver == nullptr) return inserted.release();
  std::string key;
  {
    const TRecordChain chain(*inserted);
    key = CountedToStr(driver->GetNewKey(kMessages, chain.Get()));
  }
  if (key.empty()) return inserted.release();
  const std::vector<uint8_t> update = TBlockBuilder().Str(TFolder::kMessagesParams, key).Build();
  // Update is keyed by the path. On success the folder is looked up again, so the caller gets the
  // record that includes the new key.
  if (Update(update.data(), path)) return FindFolder(path);
  // The folder would stay behind without the key of its messages: take it out again.
  inserted.reset();
  Delete(path);
  return nullptr;
}

bool TFolders::RenameFolder(int32_t id, std::string_view name) {
  // The root has no path, so it has no level to rename.
  if (id == TFolder::kRootNumber || !IsValidFolderName(name)) return false;
  TWriteOperation operation(*this);
  const std::vector<TFolderNode> nodes = ReadTree();
  const TFolderNode* node = FindNode(nodes, id);
  if (node == nullptr || SiblingNamed(nodes, node->parent, name, id)) return false;
  const std::string old_path = NormalizeFolderPath(node->path);
  // The folder stays where it is: only its last level changes.
  const std::string new_path =
      NormalizeFolderPath(old_path.substr(0, old_path.rfind('/') + 1) + std::string(name));
  // Descendants match by upper-cased prefix with a slash: INBOX/Old/ matches, INBOX/Older does
  // not.
  const std::string below = UpperName(old_path) + "/";
  for (const TFolderNode& other : nodes) {
    const std::string path = NormalizeFolderPath(other.path);
    std::string moved;
    if (other.id == id)
      moved = new_path;
    else if (UpperName(path).starts_with(below))
      moved = new_path + path.substr(old_path.size());
    else
      continue;
    const std::vector<uint8_t> change = TBlockBuilder().Str(TFolder::kName, moved).Build();
    // Each update is keyed by the path as stored. A refusal returns at once, and the renames made
    // before it stay.
    if (!Update(change.data(), other.path)) return false;
  }
  return true;
}

bool TFolders::DeleteTree(int32_t id, bool with_messages) {
  if (id == TFolder::kRootNumber) return false;
  TWriteOperation operation(*this);
  const std::vector<TFolderNode> nodes = ReadTree();
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].id == id && id != 0) return DeleteSubtree(nodes, i, with_messages);
  return false;
}

bool TFolders::DeleteSubtree(const std::vector<TFolderNode>& nodes, size_t index,
                             bool with_messages) {
  const TFolderNode& node = nodes[index];
  // Each child's whole subtree goes before its next sibling, so a folder is deleted only after
  // everything below it.
  for (int32_t child = node.first_child; child != 0;) {
    size_t at = 0;
    while (nodes[at].id != child) ++at;
    if (!DeleteSubtree(nodes, at, with_messages)) return false;
    child = nodes[at].next_sibling;
  }
  // A referral's messages belong to its target and are left alone.
  if (with_messages && (node.flags & (1 << TFolder::kReferral)) == 0) {
    TRefHolder<TMessages> messages(node.record->OpenMessages());
    if (!messages) return false;
    messages->Clear();
  }
  // Deleted by its stored path, which is the set's key.
  return Delete(node.path);
}

}  // namespace quillon
