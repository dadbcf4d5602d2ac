/*
 * Builds and copies the part tree and address lists of a parsed message, and maps each part back
 * to the bytes it came from. Parts point up through parent_ and, at the top, through root_of_ to
 * the message that owns them. AbsoluteOffset and SourceStream climb this chain, so AddPart and the
 * TRFCMessage constructor and Assign keep it set. A part with no children of its own but with an
 * embedded message shows that message's root children through ChildCount, Part and GetChild.
 * Assign on a part or a message copies the whole subtree, embedded messages included, and then
 * clears the modified flag.
 */
#include "mailtools/message/rfc_message.h"

#include "mailtools/message/rfc_properties.h"

namespace quillon {

namespace {

// Only these five hashes have a spelled-out name. Any other hash gives "", so an unnamed type with
// an unknown hash leaves that side of the slash empty in MediaType.
std::string_view DefaultName(uint32_t key) {
  using namespace rfc_keys;
  switch (key) {
    case kText:
      return "TEXT";
    case kPlain:
      return "PLAIN";
    case kMultipart:
      return "MULTIPART";
    case kMessage:
      return "MESSAGE";
    case kRfc822:
      return "RFC822";
    default:
      return "";
  }
}

}  // namespace

// Record uses at(), so an index outside 0 to Count()-1 throws std::out_of_range instead of giving
// an empty address.
TRFCAddress TRFCAddressList::Address(int index) const {
  const TDataContainer& record = Record(index);
  TRFCAddress address;
  address.display_name = record.GetStr(kDisplayName);
  address.route = record.GetStr(kRoute);
  address.local_part = record.GetStr(kLocalPart);
  address.domain = record.GetStr(kDomain);
  address.comments = record.GetStr(kComments);
  return address;
}

void TRFCAddressList::Add(const TRFCAddress& address) {
  auto record = std::make_unique<TDataContainer>();
  record->SetStr(kDisplayName, address.display_name);
  record->SetStr(kRoute, address.route);
  record->SetStr(kLocalPart, address.local_part);
  record->SetStr(kDomain, address.domain);
  record->SetStr(kComments, address.comments);
  // Marked unmodified once filled, so a list the parser builds starts clean.
  record->SetModified(false);
  records_.push_back(std::move(record));
}

void TRFCAddressList::Assign(const TRFCAddressList& source) {
  records_.clear();
  // Each record is cloned, so the two lists share no records afterwards. An empty source leaves
  // this list empty.
  for (const auto& record : source.records_) records_.push_back(record->Clone());
}

TRFCMessagePart::~TRFCMessagePart() = default;

int32_t TRFCMessagePart::ChildCount() const {
  // The embedded message is looked through only while this part has no children of its own. After
  // one AddPart, the embedded parts no longer show in ChildCount, Part or GetChild.
  if (children_.empty() && embedded_) return embedded_->Root().ChildCount();
  return static_cast<int32_t>(children_.size());
}

const TRFCMessagePart& TRFCMessagePart::Part(int index) const {
  // Indexes out of range, including negative ones, return this one static empty part. Callers can
  // read its fields without checking, but it belongs to no tree.
  static const TRFCMessagePart empty;
  if (children_.empty() && embedded_) return embedded_->Root().Part(index);
  if (index < 0 || index >= static_cast<int>(children_.size())) return empty;
  return *children_[static_cast<size_t>(index)];
}

TDataContainer* TRFCMessagePart::GetChild(int32_t index) {
  if (children_.empty() && embedded_) return embedded_->Root().GetChild(index);
  if (index < 0 || index >= static_cast<int32_t>(children_.size())) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

TRFCMessagePart& TRFCMessagePart::AddPart(std::unique_ptr<TRFCMessagePart> part) {
  // Clearing root_of_ means a moved-in root no longer counts as a message root. AbsoluteOffset
  // then follows the parent chain instead of adding that message's base.
  part->parent_ = this;
  part->root_of_ = nullptr;
  children_.push_back(std::move(part));
  return *children_.back();
}

void TRFCMessagePart::AdoptChildren(TRFCMessagePart& source, int64_t shift) {
  for (auto& child : source.children_) {
    // Offsets are relative to the parent, so shift re-bases them. For example, a child at 30 in a
    // source whose own start lies 2 bytes into this part ends up at 32.
    child->offset += shift;
    AddPart(std::move(child));
  }
  // Drops the null pointers that the moves leave in source's vector.
  source.children_.clear();
}

void TRFCMessagePart::SetEmbedded(std::unique_ptr<TRFCMessage> message) {
  embedded_ = std::move(message);
}

int64_t TRFCMessagePart::AbsoluteOffset() const {
  int64_t total = 0;
  const TRFCMessagePart* part = this;
  // Adds up offset on the way to the top part, then adds the base of the message owning that part.
  // Example: base 100, root offset 2 and child offset 50 give 152. Inside an embedded message the
  // climb stops at that message's root, whose base is already absolute in the outermost stream.
  for (; part->parent_ != nullptr; part = part->parent_) total += part->offset;
  total += part->offset;
  if (part->root_of_ != nullptr) total += part->root_of_->StreamBase();
  return total;
}

TStream* TRFCMessagePart::SourceStream() const {
  const TRFCMessagePart* part = this;
  while (part->parent_ != nullptr) part = part->parent_;
  // A part linked to no message has no stream, and DecodePart then returns false.
  return part->root_of_ != nullptr ? part->root_of_->Stream() : nullptr;
}

std::string TRFCMessagePart::MediaType() const {
  std::string type = GetStr(rfc_prop::kMediaType);
  std::string subtype = GetStr(rfc_prop::kMediaSubtype);
  // With no Content-Type and the default hashes, the result is "TEXT/PLAIN".
  if (type.empty()) type = DefaultName(type_key);
  if (subtype.empty()) subtype = DefaultName(subtype_key);
  return type + "/" + subtype;
}

std::string TRFCMessagePart::FileName() const {
  std::string name = GetStr(rfc_prop::kDispositionFileName);
  return name.empty() ? GetStr(rfc_prop::kTypeFileName) : name;
}

std::optional<TSpooledFile> TSpooledFile::InFolder(std::string_view folder, std::string_view name) {
  // The explicit length 3 keeps the zero byte among the refused characters.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    return std::nullopt;
  std::string path(folder);
  // Example: folder "spool" or "spool/" with name "a.eml" both give "spool/a.eml". An empty folder
  // gives "a.eml".
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return TSpooledFile(std::move(path));
}

void TRFCMessagePart::Clear() {
  // content_file_ lies outside the numbered properties, so the base Clear would not reach it.
  content_file_.clear();
  TDataContainer::Clear();
}

void TRFCMessagePart::Assign(const TDataContainer* source) {
  TDataContainer::Assign(source);
  // Everything is reset first. A source that is not a TRFCMessagePart therefore leaves only the
  // base container's data, with no children, no embedded message and no content file. parent_ and
  // root_of_ are not copied, so the part keeps its place in its own tree.
  children_.clear();
  embedded_.reset();
  content_file_.clear();
  const auto* part = dynamic_cast<const TRFCMessagePart*>(source);
  if (part == nullptr) return;
  content_file_ = part->content_file_;
  offset = part->offset;
  size = part->size;
  header_size = part->header_size;
  lines = part->lines;
  header_lines = part->header_lines;
  type_key = part->type_key;
  subtype_key = part->subtype_key;
  encoding_key = part->encoding_key;
  disposition_key = part->disposition_key;
  charset_key = part->charset_key;
  headers.Assign(part->headers);
  parameters.Assign(part->parameters);
  // Each child copy goes through AddPart, so it points at this part as its parent and not at the
  // source.
  for (const auto& child : part->children_) {
    auto copy = std::make_unique<TRFCMessagePart>();
    copy->Assign(child.get());
    AddPart(std::move(copy));
  }
  if (part->embedded_) {
    auto copy = std::make_unique<TRFCMessage>();
    copy->Assign(part->embedded_.get());
    embedded_ = std::move(copy);
  }
  SetModified(false);
}

std::unique_ptr<TDataContainer> TRFCMessagePart::NewInstance() const {
  return std::make_unique<TRFCMessagePart>();
}

TRFCMessage::TRFCMessage() : root_(std::make_unique<TRFCMessagePart>()) {
  // Lets the root's descendants find the stream and base through AbsoluteOffset and SourceStream.
  root_->root_of_ = this;
}

TRFCMessage::~TRFCMessage() = default;

const TRFCAddressList* TRFCMessage::Addresses(int list) const {
  if (list < 0 || list >= rfc_list::kCount) return nullptr;
  return addresses_[static_cast<size_t>(list)].get();
}

TRFCAddressList& TRFCMessage::AddressesForWriting(int list) {
  // at() throws std::out_of_range for an index outside rfc_list. A missing list is created empty
  // on first use, so Addresses returns non-null for it from then on.
  auto& slot = addresses_.at(static_cast<size_t>(list));
  if (!slot) slot = std::make_unique<TRFCAddressList>();
  return *slot;
}

void TRFCMessage::Assign(const TDataContainer* source) {
  // Starts from a fresh root and no stream, so a source that is not a TRFCMessage leaves an empty
  // message. Only the stream pointer is copied: both messages decode from the same stream, which
  // must outlive them.
  TDataContainer::Assign(source);
  for (auto& list : addresses_) list.reset();
  root_ = std::make_unique<TRFCMessagePart>();
  root_->root_of_ = this;
  stream_ = nullptr;
  base_ = 0;
  date = date2 = date3 = 0;
  size = 0;
  const auto* message = dynamic_cast<const TRFCMessage*>(source);
  if (message == nullptr) return;
  for (size_t i = 0; i < addresses_.size(); ++i) {
    if (!message->addresses_[i]) continue;
    addresses_[i] = std::make_unique<TRFCAddressList>();
    addresses_[i]->Assign(*message->addresses_[i]);
  }
  date = message->date;
  date2 = message->date2;
  date3 = message->date3;
  size = message->size;
  stream_ = message->stream_;
  base_ = message->base_;
  root_->Assign(message->root_.get());
  SetModified(false);
}

std::unique_ptr<TDataContainer> TRFCMessage::NewInstance() const {
  return std::make_unique<TRFCMessage>();
}

}  // namespace quillon
