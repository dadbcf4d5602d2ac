// The check and the cure of parsed messages, part by part.
#include <algorithm>
#include <optional>

#include "av_files.h"
#include "foundation/part_stream.h"
#include "mailtools/antivirus/av_checker.h"
#include "mailtools/message/rfc_encoded_words.h"
#include "mailtools/message/rfc_message_parser.h"
#include "mailtools/message/rfc_properties.h"

namespace quillon {

namespace {

constexpr uint32_t kHtml = RfcKeyOf("HTML");
constexpr char kCrLf[] = "\r\n";

// What the checker offers, asked once per message.
struct TOffers {
  bool file = false;
  bool memory = false;
  bool stream = false;
};

// A text part that names no file carries no virus worth looking for.
bool SkippedText(const TRFCMessagePart& part) {
  return part.type_key == rfc_keys::kText && part.subtype_key != kHtml &&
         !part.HasKey(rfc_prop::kTypeFileName) && !part.HasKey(rfc_prop::kDispositionFileName);
}

// The part whose children a walk goes through: a multipart itself, or the root of an embedded
// message that is a multipart. Nothing for a part to check as a whole.
const TRFCMessagePart* Container(const TRFCMessagePart& part) {
  if (part.type_key == rfc_keys::kMultipart && !part.Children().empty()) return &part;
  if (part.type_key == rfc_keys::kMessage && part.subtype_key == rfc_keys::kRfc822 &&
      part.Embedded() != nullptr) {
    const TRFCMessagePart& root = part.Embedded()->Root();
    if (root.type_key == rfc_keys::kMultipart && !root.Children().empty()) return &root;
  }
  return nullptr;
}

bool IsDetection(int32_t result) {
  return result == kAvDetected || result == kAvDetectedOther;
}

// The reports of the parts, one a line.
void AppendReport(std::string& report, const std::string& part_report) {
  if (part_report.empty()) return;
  if (!report.empty()) report += kCrLf;
  report += part_report;
  if (report.size() > kAvReportLimit) report.resize(kAvReportLimit);
}

// A failed part report says so, so that an error never reads like a clean part.
std::string FailureReport(const std::string& report, const std::string& object_name) {
  std::string text = "The anti-virus checker failed on the part";
  if (!object_name.empty()) text += " \"" + object_name + "\"";
  text += ".";
  if (!report.empty()) text += " " + report;
  return text;
}

// The part's decoded content; nothing when it has none.
bool DecodedContent(const TRFCMessagePart& part, TMemoryStream& content) {
  return TRFCMessageParser::DecodePart(part, content) && content.Size() > 0;
}

// The bytes of the source from `from` for `count` bytes.
std::string SourceBytes(TStream& source, int64_t from, int64_t count) {
  std::string bytes;
  if (count <= 0) return bytes;
  bytes.resize(static_cast<size_t>(count));
  source.SetPosition(from);
  const int64_t n = source.Read(bytes.data(), count);
  bytes.resize(static_cast<size_t>(std::max<int64_t>(n, 0)));
  return bytes;
}

class TMessageCheck {
 public:
  TMessageCheck(TAVChecker& checker) : checker_(checker) {
    offers_ = {checker.FileChecking(), checker.MemoryChecking(), checker.StreamChecking()};
  }

  int32_t Run(TRFCMessage& message, std::string& report) {
    const TRFCMessagePart& root = message.Root();
    if (root.type_key == rfc_keys::kText && root.subtype_key != kHtml) return kAvClean;
    if (const TRFCMessagePart* container = Container(root)) {
      Walk(*container, report);
    } else {
      Leaf(root.Part(0), report);
    }
    return overall_;
  }

 private:
  void Walk(const TRFCMessagePart& container, std::string& report) {
    for (const auto& child : container.Children()) {
      if (SkippedText(*child)) continue;
      if (const TRFCMessagePart* inner = Container(*child)) {
        Walk(*inner, report);
      } else {
        Leaf(*child, report);
      }
    }
  }

  void Leaf(const TRFCMessagePart& part, std::string& report) {
    std::string part_report;
    const std::string name = part.FileName();
    int32_t result = LeafResult(part, part_report, name);
    if (result == kAvNotSupported) result = kAvClean;
    if (result == kAvClean) return;
    AppendReport(report, result == kAvFailed ? FailureReport(part_report, name) : part_report);
    if (overall_ == kAvClean || overall_ == kAvFailed) overall_ = result;
  }

  int32_t LeafResult(const TRFCMessagePart& part, std::string& report, const std::string& name) {
    if (!part.ContentFile().empty()) {
      if (offers_.file) return checker_.CheckFile(part.ContentFile(), report, name);
      std::vector<uint8_t> bytes;
      if (!av::ReadWholeFile(part.ContentFile(), bytes)) return kAvFailed;
      TMemoryStream content;
      content.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
      return OnContent(content, report, name);
    }
    if (!offers_.memory && !offers_.stream) return FileRoute(part, report, name);
    TMemoryStream content;
    if (!DecodedContent(part, content)) return kAvClean;
    return OnContent(content, report, name);
  }

  int32_t OnContent(TMemoryStream& content, std::string& report, const std::string& name) {
    if (offers_.stream) return checker_.CheckStreamContent(content, report, name);
    if (offers_.memory)
      return checker_.CheckMemory(content.Memory(), static_cast<int32_t>(content.Size()), report);
    if (!offers_.file) return kAvNotSupported;
    av::TTempFile file;
    if (!file.Write({content.Memory(), content.Memory() + content.Size()})) return kAvFailed;
    return checker_.CheckFile(file.Path(), report, name);
  }

  int32_t FileRoute(const TRFCMessagePart& part, std::string& report, const std::string& name) {
    if (!offers_.file) return kAvNotSupported;
    TMemoryStream content;
    if (!DecodedContent(part, content)) return kAvClean;
    return OnContent(content, report, name);
  }

  TAVChecker& checker_;
  TOffers offers_;
  int32_t overall_ = kAvClean;
};

// The rebuild of a message with its infected parts cured or replaced. Writing starts with the
// first part that changes: the source up to that part's delimiter line is copied first, and from
// then on every part is written, changed or not.
class TMessageCure {
 public:
  TMessageCure(TAVChecker& checker, TStream& source, TStream& out, bool remove_only)
      : checker_(checker), source_(source), out_(out), remove_only_(remove_only) {
    offers_ = {checker.FileChecking(), checker.MemoryChecking(), checker.StreamChecking()};
  }

  int32_t Run(TRFCMessage& message, std::string& report) {
    const TRFCMessagePart& root = message.Root();
    if (root.type_key == rfc_keys::kText && root.subtype_key != kHtml) return kAvClean;
    if (const TRFCMessagePart* container = Container(root)) {
      Walk(*container, report);
    } else {
      Leaf(root.Part(0), -1, report);
    }
    return overall_;
  }

 private:
  // position: -1 for a message that is one part, 1 for the last child of its container, 0 for
  // the others.
  void Walk(const TRFCMessagePart& container, std::string& report) {
    delimiters_.push_back("--" + container.GetStr(rfc_prop::kBoundary));
    const auto& children = container.Children();
    for (size_t i = 0; i < children.size(); ++i) {
      const TRFCMessagePart& child = *children[i];
      const int position = i + 1 == children.size() ? 1 : 0;
      if (SkippedText(child)) {
        CopyUnchanged(child, position);
      } else if (const TRFCMessagePart* inner = Container(child)) {
        // A nested container keeps its own delimiter line and header (and, for an embedded
        // message, the message's header) once writing has begun.
        if (copying_) {
          Put(Delimiter() + kCrLf);
          const int64_t start = child.AbsoluteOffset();
          Put(SourceBytes(source_, start, DelimiterStart(*inner->Children().front()) - start));
        }
        Walk(*inner, report);
        if (copying_ && position == 1) Put(Delimiter() + "--" + kCrLf);
      } else {
        Leaf(child, position, report);
      }
    }
    delimiters_.pop_back();
  }

  const std::string& Delimiter() const { return delimiters_.back(); }

  // Where the delimiter line before the part starts.
  static int64_t DelimiterStart(const TRFCMessagePart& part) {
    int64_t start = part.AbsoluteOffset();
    if (part.Parent() != nullptr)
      start -= static_cast<int64_t>(part.Parent()->GetStr(rfc_prop::kBoundary).size()) + 4;
    return std::max<int64_t>(start, 0);
  }

  void BeginCopying(const TRFCMessagePart& part) {
    if (copying_) return;
    copying_ = true;
    Put(SourceBytes(source_, 0, DelimiterStart(part)));
  }

  void Put(const std::string& bytes) {
    out_.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }

  std::string Header(const TRFCMessagePart& part) {
    return SourceBytes(source_, part.AbsoluteOffset(), part.header_size);
  }

  void CopyUnchanged(const TRFCMessagePart& part, int position) {
    if (!copying_) return;
    if (position >= 0) Put(Delimiter() + kCrLf + Header(part));
    Put(SourceBytes(source_, part.AbsoluteOffset() + part.header_size,
                    part.size - part.header_size));
    // The line break before the next delimiter line belongs to the delimiter.
    if (position >= 0) Put(kCrLf);
    if (position == 1) Put(Delimiter() + "--" + kCrLf);
  }

  void Notice(const TRFCMessagePart& part, int position, const std::string& part_report) {
    BeginCopying(part);
    if (position >= 0) {
      std::string name = part.GetStr(rfc_prop::kTypeFileName);
      if (name.empty()) name = part.GetStr(rfc_prop::kDispositionFileName);
      std::string caption = "Removed by Virus Checker";
      if (!name.empty()) caption += " - " + RfcDecodeEncodedWords(name);
      // A quote or line break in the name would end the parameter or the header early.
      std::replace_if(
          caption.begin(), caption.end(),
          [](char c) { return c == '"' || c == '\r' || c == '\n' || c == '\\'; }, '_');
      Put(Delimiter() + kCrLf + "Content-Type: text/plain; name=\"" + caption + "\"" + kCrLf +
          kCrLf);
    }
    // Both sentences end their line and are followed by an empty one.
    Put(remove_only_
            ? "This part was removed because it was infected."
            : "This part was deleted because it was not possible to remove virus from it.");
    Put(std::string(kCrLf) + kCrLf);
    if (!part_report.empty())
      Put("Anti-virus reports:" + std::string(kCrLf) + part_report + kCrLf + kCrLf);
    if (position >= 0)
      Put("The original part header follows:" + std::string(kCrLf) + kCrLf + Header(part));
    Put(kCrLf);
    if (position == 1) Put(Delimiter() + "--" + kCrLf);
  }

  void Cured(const TRFCMessagePart& part, int position, TMemoryStream& content) {
    BeginCopying(part);
    if (position >= 0) Put(Delimiter() + kCrLf + Header(part));
    content.SetPosition(0);
    TRFCMessageParser::EncodePart(part.encoding_key, content, out_);
    if (position == 1) Put(Delimiter() + "--" + kCrLf);
  }

  void Leaf(const TRFCMessagePart& part, int position, std::string& report) {
    std::string part_report;
    const std::string name = part.FileName();
    TMemoryStream cured;
    bool has_cured = false;
    int32_t result = LeafResult(part, part_report, name, cured, has_cured);
    if (result == kAvNotSupported) result = kAvClean;
    if (remove_only_ && IsDetection(result)) result = kAvIncurable;
    // A detection whose cured content did not come back (or came back empty) cannot be written
    // as cured: the part is replaced by the notice instead of being emptied.
    if (IsDetection(result) && !has_cured) result = kAvIncurable;
    if (result == kAvClean || result == kAvFailed) {
      // A part that could not be examined stays as it was; the failure is reported.
      CopyUnchanged(part, position);
      if (result == kAvFailed) {
        AppendReport(report, FailureReport(part_report, name));
        if (overall_ == kAvClean) overall_ = kAvFailed;
      }
      return;
    }
    AppendReport(report, part_report);
    if (result == kAvIncurable || overall_ == kAvClean || overall_ == kAvFailed) overall_ = result;
    if (result == kAvIncurable) {
      Notice(part, position, part_report);
    } else {
      Cured(part, position, cured);
    }
  }

  // The cure of one part; cured receives the new content of a detection that was cured.
  int32_t LeafResult(const TRFCMessagePart& part, std::string& report, const std::string& name,
                     TMemoryStream& cured, bool& has_cured) {
    TMemoryStream content;
    if (!part.ContentFile().empty()) {
      if (offers_.file) return OnFile(part.ContentFile(), report, name, cured, has_cured);
      std::vector<uint8_t> bytes;
      if (!av::ReadWholeFile(part.ContentFile(), bytes)) return kAvFailed;
      content.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    } else if (!DecodedContent(part, content)) {
      return kAvClean;
    }
    if (offers_.memory || offers_.stream) return OnContent(content, report, name, cured, has_cured);
    if (!offers_.file) return kAvNotSupported;
    av::TTempFile file;
    if (!file.Write({content.Memory(), content.Memory() + content.Size()})) return kAvFailed;
    return OnFile(file.Path(), report, name, cured, has_cured);
  }

  int32_t OnFile(const std::string& path, std::string& report, const std::string& name,
                 TMemoryStream& cured, bool& has_cured) {
    if (remove_only_) return checker_.CheckFile(path, report, name);
    const int32_t result = checker_.CureFile(path, report);
    if (IsDetection(result)) {
      // The file was cured in place: its bytes are the new content.
      std::vector<uint8_t> bytes;
      if (!av::ReadWholeFile(path, bytes)) return kAvFailed;
      cured.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
      has_cured = !bytes.empty();
    }
    return result;
  }

  int32_t OnContent(TMemoryStream& content, std::string& report, const std::string& name,
                    TMemoryStream& cured, bool& has_cured) {
    const int32_t size = static_cast<int32_t>(content.Size());
    if (remove_only_) {
      return offers_.memory ? checker_.CheckMemory(content.Memory(), size, report)
                            : checker_.CheckStreamContent(content, report, name);
    }
    if (offers_.memory) {
      int32_t new_size = size;
      const int32_t result = checker_.CureMemory(content.Memory(), new_size, report);
      if (IsDetection(result) && new_size > 0) {
        cured.WriteBuffer(content.Memory(), std::min(new_size, size));
        has_cured = true;
      }
      return result;
    }
    const int32_t result = checker_.CureStreamContent(content, cured, name, report);
    has_cured = IsDetection(result) && cured.Size() > 0;
    return result;
  }

  TAVChecker& checker_;
  TStream& source_;
  TStream& out_;
  const bool remove_only_;
  TOffers offers_;
  std::vector<std::string> delimiters_;
  bool copying_ = false;
  int32_t overall_ = kAvClean;
};

}  // namespace

int32_t TAVChecker::CheckMessage(TRFCMessage& message, std::string& report) {
  return TMessageCheck(*this).Run(message, report);
}

int32_t TAVChecker::CureMessage(TRFCMessage& message, TStream& out, bool remove_only,
                                std::string& report) {
  // The parts are read again from the message's own stream, and the files the caller tied to
  // parts stay tied.
  TStream* source = message.Stream();
  if (source == nullptr) return kAvClean;
  return TMessageCure(*this, *source, out, remove_only).Run(message, report);
}

}  // namespace quillon
