#pragma once
// A parsed message: the tree of its MIME parts with the offset, size and line counts of each,
// its header fields, address lists and date. Messages and parts are data containers whose
// numbered properties (rfc_properties.h) hold the texts; Assign copies them deeply. Only offsets
// are kept: a part's content is read again from the message's stream when it is decoded.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editing/containers/data_container.h"
#include "editing/containers/params.h"
#include "foundation/stream.h"
#include "mailtools/message/rfc_address.h"
#include "mailtools/message/rfc_key.h"

namespace quillon {

class TRFCMessage;

// Address records: data containers with the texts 1 display name, 2 route, 3 local part,
// 4 domain, 5 comments.
class TRFCAddressList {
 public:
  static constexpr int32_t kDisplayName = 1;
  static constexpr int32_t kRoute = 2;
  static constexpr int32_t kLocalPart = 3;
  static constexpr int32_t kDomain = 4;
  static constexpr int32_t kComments = 5;

  int Count() const { return static_cast<int>(records_.size()); }
  const TDataContainer& Record(int index) const { return *records_.at(static_cast<size_t>(index)); }
  TRFCAddress Address(int index) const;
  void Add(const TRFCAddress& address);
  void Assign(const TRFCAddressList& source);

 private:
  std::vector<std::unique_ptr<TDataContainer>> records_;
};

// A file the server itself wrote into one of its own folders (its spool), named by the caller that
// wrote it or was told of it by the server. It is the only way a part can be tied to a local file:
// a message's own fields never name one. A name that could lead out of the folder (empty, "." or
// "..", or holding a slash, a backslash or a zero byte) is refused.
class TSpooledFile {
 public:
  static std::optional<TSpooledFile> InFolder(std::string_view folder, std::string_view name);
  // The folder and the name joined with one "/".
  const std::string& Path() const { return path_; }

 private:
  explicit TSpooledFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

class TRFCMessagePart : public TDataContainer {
 public:
  TRFCMessagePart() = default;
  ~TRFCMessagePart() override;

  TRFCMessagePart* Parent() const { return parent_; }
  // The message whose root this part is (nullptr for other parts).
  TRFCMessage* RootOf() const { return root_of_; }

  // First header line relative to the parent part's start (for a root, to the message's start).
  int64_t offset = 0;
  int64_t size = 0;         // header included
  int64_t header_size = 0;  // with the empty line that ends the header
  int32_t lines = 0;
  int32_t header_lines = 0;
  uint32_t type_key = rfc_keys::kText;
  uint32_t subtype_key = rfc_keys::kPlain;
  uint32_t encoding_key = rfc_keys::kNone;
  uint32_t disposition_key = rfc_keys::kInline;
  uint32_t charset_key = rfc_keys::kUsAscii;
  // The part's other header fields, and every Content-Type parameter, in order.
  TParams headers;
  TParams parameters;

  // The parts directly below this one; a part without them but with an embedded message reports
  // the parts of that message's root.
  int32_t ChildCount() const override;
  // A shared empty part for an index out of range.
  const TRFCMessagePart& Part(int index) const;
  TDataContainer* GetChild(int32_t index) override;

  // This part's own list of children (not looking through an embedded message).
  const std::vector<std::unique_ptr<TRFCMessagePart>>& Children() const { return children_; }
  TRFCMessagePart& AddPart(std::unique_ptr<TRFCMessagePart> part);
  // Moves every child of source below this part; their offsets grow by shift.
  void AdoptChildren(TRFCMessagePart& source, int64_t shift);

  const TRFCMessage* Embedded() const { return embedded_.get(); }
  TRFCMessage* Embedded() { return embedded_.get(); }
  void SetEmbedded(std::unique_ptr<TRFCMessage> message);

  // Offset of the part's first byte in the stream of the outermost message.
  int64_t AbsoluteOffset() const;
  // The stream that holds the part's bytes (that of the outermost message).
  TStream* SourceStream() const;

  // "TYPE/SUBTYPE" as parsed, or the defaults the hashes stand for.
  std::string MediaType() const;
  // The file name of a Content-Disposition, else of the Content-Type parameters.
  std::string FileName() const;

  // The local file that holds the part's content, or "". It is kept apart from the numbered
  // properties, so neither the parser nor a container's stream form nor an assignment from
  // another kind of container can set it; only SetContentFile, and Assign from another part.
  const std::string& ContentFile() const { return content_file_; }
  void SetContentFile(const TSpooledFile& file) { content_file_ = file.Path(); }
  void ClearContentFile() { content_file_.clear(); }

  void Clear() override;
  void Assign(const TDataContainer* source) override;

 protected:
  std::unique_ptr<TDataContainer> NewInstance() const override;

 private:
  friend class TRFCMessage;
  TRFCMessagePart* parent_ = nullptr;
  TRFCMessage* root_of_ = nullptr;
  std::vector<std::unique_ptr<TRFCMessagePart>> children_;
  std::unique_ptr<TRFCMessage> embedded_;
  std::string content_file_;
};

class TRFCMessage : public TDataContainer {
 public:
  TRFCMessage();
  ~TRFCMessage() override;

  // nullptr when the message had no field for the list.
  const TRFCAddressList* Addresses(int list) const;
  TRFCAddressList& AddressesForWriting(int list);

  double date = 0;  // the "Date" field in local time
  double date2 = 0;
  double date3 = 0;
  int64_t size = 0;  // bytes of the message's text

  TRFCMessagePart& Root() { return *root_; }
  const TRFCMessagePart& Root() const { return *root_; }

  // The stream of the outermost message, and where this message's text starts in it (0 for the
  // outermost message; the content offset of the enclosing part for an embedded one).
  TStream* Stream() const { return stream_; }
  int64_t StreamBase() const { return base_; }
  void SetStream(TStream* stream, int64_t base) {
    stream_ = stream;
    base_ = base;
  }

  void Assign(const TDataContainer* source) override;

 protected:
  std::unique_ptr<TDataContainer> NewInstance() const override;

 private:
  std::array<std::unique_ptr<TRFCAddressList>, 9> addresses_;
  std::unique_ptr<TRFCMessagePart> root_;
  TStream* stream_ = nullptr;
  int64_t base_ = 0;
};

}  // namespace quillon
