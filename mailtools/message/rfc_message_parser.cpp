/*
 * Turns a stream into a TRFCMessage tree: one pass over lines, then a recursive pass over nested
 * content. Run skips leading empty lines and reads the top header through ReadHeader. It then
 * either splits a multipart body at its boundary with Split or makes one child that copies the
 * root. Expand parses each multipart, message/rfc822 or message/external-body child again through
 * ParseNested, using a fresh TMessageReader one level deeper over a window of the same top stream.
 * Offsets stay relative to the parent part, and each message's base is absolute in the top stream,
 * so DecodePart can find a part's bytes later.
 */
#include "mailtools/message/rfc_message_parser.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "foundation/ascii_text.h"
#include "foundation/part_stream.h"
#include "mailtools/message/rfc_properties.h"
#include "mailtools/message/rfc_transfer.h"

#include "rfc_header_fields.h"

namespace quillon {

namespace {

enum class TDelimiter { kNone, kNext, kClose };

// Example with boundary "b": "--b" is kNext and "--b--" is kClose, while "--bc", "--b--x" and "b"
// are kNone.
TDelimiter DelimiterKind(std::string_view line, std::string_view boundary) {
  if (line.size() < boundary.size() + 2 || line[0] != '-' || line[1] != '-' ||
      line.compare(2, boundary.size(), boundary) != 0)
    return TDelimiter::kNone;
  std::string_view rest = line.substr(boundary.size() + 2);
  if (rest.starts_with("--") && Trim(rest.substr(2)).empty()) return TDelimiter::kClose;
  return Trim(rest).empty() ? TDelimiter::kNext : TDelimiter::kNone;
}

// The state of one message's parse over one reader.
class TMessageReader {
 public:
  TMessageReader(TRFCTextReader& reader, TRFCMessage& message, int64_t base, int depth)
      : reader_(reader), message_(message), base_(base), depth_(depth) {}

  void Run() {
    TRFCMessagePart& root = message_.Root();
    std::string_view line;
    // Empty lines before the first header line are not part of the message.
    int64_t start = reader_.Position();
    // Header lines keep their CR LF, so a line of 2 bytes or less is empty. The first longer line
    // has already been consumed, so it is held in pending_line_, and ReadHeader takes it before
    // reading further.
    while (reader_.Peek() >= 0) {
      const int64_t before = reader_.Position();
      if (!reader_.ReadHeaderLine(line)) break;
      if (line.size() > 2) {
        start = before;
        pending_line_ = std::string(line);
        have_pending_ = true;
        break;
      }
      start = reader_.Position();
    }
    root.offset = start;
    // A provisional size: the root spans from its first header line to the end of the stream.
    root.size = reader_.StreamSize() - start;
    message_.size = reader_.StreamSize();
    ReadHeader(root, start, nullptr,
               [&](const TRFCHeaderField& field) { RfcApplyMessageField(message_, field); });
    root.lines = root.header_lines;

    const std::string boundary = root.GetStr(rfc_prop::kBoundary);
    if (root.type_key == rfc_keys::kMultipart && !boundary.empty()) {
      Split(root, boundary);
    } else {
      while (reader_.ReadBodyLine(line)) ++root.lines;
      // An unsplit body becomes one child that copies the root at offset 0, so it starts where the
      // root starts. The copy is made after the body lines are counted, so it carries the final
      // line count. A root typed message/rfc822 thus gets its embedded message through this child
      // in Expand.
      auto copy = std::make_unique<TRFCMessagePart>();
      copy->Assign(&root);
      copy->offset = 0;
      root.AddPart(std::move(copy));
    }
    Expand(root);
  }

 private:
  // Reads a header block that starts at start (absolute in the reader) into part; fields go to
  // apply. In a part of a multipart, boundary ends the block also at a delimiter line, which is
  // then left unread for the body loop (returned through delimiter).
  template <typename Apply>
  void ReadHeader(TRFCMessagePart& part, int64_t start, const std::string* boundary, Apply apply,
                  std::string* delimiter = nullptr) {
    // field gathers one header field with its folded continuation lines, CR LF included. flush
    // passes it on only if RfcSplitHeaderField accepts it, so lines that are not fields are
    // dropped.
    std::string field;
    TRFCHeaderField parsed;
    auto flush = [&] {
      if (!field.empty() && RfcSplitHeaderField(field, parsed)) apply(parsed);
      field.clear();
    };
    std::string_view line;
    int32_t count = 0;
    for (;;) {
      if (have_pending_) {
        line = pending_line_;
        have_pending_ = false;
      } else if (!reader_.ReadHeaderLine(line)) {
        break;
      }
      // Only part headers inside a multipart watch for a delimiter. There a delimiter ends the
      // header without an empty line.
      if (boundary != nullptr && delimiter != nullptr) {
        std::string_view text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        if (DelimiterKind(text, *boundary) != TDelimiter::kNone) {
          flush();
          delimiter->assign(text);
          // header_size stops where the delimiter line begins, so Split can find that line's start
          // as open_start + header_size.
          part.header_size = reader_.Position() - static_cast<int64_t>(line.size()) - start;
          part.header_lines = count;
          return;
        }
      }
      ++count;
      // The empty line ends the header and is counted in header_size and header_lines. For
      // example, "A: 1\r\n\r\n" read from 0 gives 8 bytes and 2 lines.
      if (line.size() < 3) break;
      field.append(line);
      const int next = reader_.Peek();
      // A next line starting with space or tab continues this field, so it is not flushed yet.
      if (next != ' ' && next != '\t') flush();
    }
    flush();
    part.header_size = reader_.Position() - start;
    part.header_lines = count;
  }

  void Split(TRFCMessagePart& root, const std::string& boundary) {
    // In a multipart/digest, a part with no Content-Type of its own is message/rfc822.
    const bool digest = root.subtype_key == rfc_keys::kDigest;
    TRFCMessagePart* open = nullptr;
    int64_t open_start = 0;
    bool closed = false;
    std::string_view line;
    std::string held_delimiter;
    for (;;) {
      int64_t line_start = reader_.Position();
      TDelimiter kind = TDelimiter::kNone;
      if (!held_delimiter.empty()) {
        // A delimiter met while reading a part's header: that header ended before it.
        line_start = open_start + open->header_size;
        kind = DelimiterKind(held_delimiter, boundary);
        held_delimiter.clear();
        // Counts the delimiter line here, because the body loop never read it.
        ++root.lines;
      } else {
        if (!reader_.ReadBodyLine(line)) break;
        ++root.lines;
        // After the close delimiter, the epilogue lines are only counted in root.lines, since no
        // part is open.
        if (!closed) {
          kind = DelimiterKind(line, boundary);
          // A last line that is exactly the delimiter closes the multipart too.
          if (kind == TDelimiter::kNext && reader_.Position() >= reader_.StreamSize() &&
              line.size() == boundary.size() + 2)
            kind = TDelimiter::kClose;
        }
      }
      if (kind == TDelimiter::kNone) {
        // Lines before the first delimiter find no open part and are only counted in the root.
        if (open != nullptr) ++open->lines;
        continue;
      }
      if (open != nullptr) {
        // The 2 bytes before the delimiter line are its leading CR LF and belong to the delimiter.
        // For example, a part opened at 100 with a delimiter line at 160 is 58 bytes. The max
        // keeps a part whose header ran into the delimiter at least header_size long.
        open->size = std::max(line_start - open_start - 2, open->header_size);
        open = nullptr;
      }
      if (kind == TDelimiter::kClose) {
        closed = true;
        continue;
      }
      auto part = std::make_unique<TRFCMessagePart>();
      // The part begins after the delimiter line, at an offset relative to the root's first header
      // line. Its size runs to the end of the stream until a later delimiter cuts it, so an
      // unclosed last part ends with the stream.
      open_start = reader_.Position();
      part->offset = open_start - root.offset;
      part->size = reader_.StreamSize() - open_start;
      // Parts without Content-Transfer-Encoding are 7bit, unlike the root, whose default is none.
      part->encoding_key = rfc_keys::k7Bit;
      if (digest) {
        part->type_key = rfc_keys::kMessage;
        part->subtype_key = rfc_keys::kRfc822;
      }
      open = &root.AddPart(std::move(part));
      ReadHeader(
          *open, open_start, &boundary,
          [&](const TRFCHeaderField& field) { RfcApplyPartField(*open, field); }, &held_delimiter);
      // The header lines that ReadHeader consumed never pass through this loop, so they are added
      // to the part's and the root's counts here.
      open->lines = open->header_lines;
      root.lines += open->header_lines;
    }
  }

  // Parses the nested multiparts and embedded messages among the children of root.
  void Expand(TRFCMessagePart& root) {
    // With kMaxNesting 24, readers at depth 0 to 23 expand their children, and a reader at depth
    // 24 leaves them opaque.
    if (depth_ + 1 > TRFCMessageParser::kMaxNesting) return;
    TStream& top = *message_.Stream();
    for (const auto& child : root.Children()) {
      if (child->size <= 0) continue;
      // The child's absolute start in the top stream: this message's base plus the root's and the
      // child's relative offsets.
      const int64_t child_start = base_ + root.offset + child->offset;
      try {
        if (child->type_key == rfc_keys::kMultipart &&
            !child->GetStr(rfc_prop::kBoundary).empty()) {
          // Parses the child's own bytes, header included, as a message. Only its root's children
          // are kept, shifted by that root's offset so they become relative to the child. The
          // nested header fields are discarded with the temporary message.
          TRFCMessage nested;
          nested.SetStream(&top, child_start);
          ParseNested(nested, top, child_start, child->size);
          child->AdoptChildren(nested.Root(), nested.Root().offset);
        } else if (child->type_key == rfc_keys::kMessage &&
                   (child->subtype_key == rfc_keys::kRfc822 ||
                    child->subtype_key == rfc_keys::kExternalBody)) {
          // The embedded message starts after the child's header. Its base in the top stream lets
          // its parts compute absolute offsets on their own.
          const int64_t content = child_start + child->header_size;
          auto embedded = std::make_unique<TRFCMessage>();
          embedded->SetStream(&top, content);
          ParseNested(*embedded, top, content, child->size - child->header_size);
          child->SetEmbedded(std::move(embedded));
        }
      } catch (const std::runtime_error&) {
        // A child whose bytes cannot be read stays an opaque part.
      }
    }
  }

  void ParseNested(TRFCMessage& nested, TStream& top, int64_t start, int64_t length);

  TRFCTextReader& reader_;
  TRFCMessage& message_;
  int64_t base_;
  int depth_;
  std::string pending_line_;
  bool have_pending_ = false;
};

void TMessageReader::ParseNested(TRFCMessage& nested, TStream& top, int64_t start, int64_t length) {
  // The window limits the nested reader to the child's bytes of the shared top stream. A negative
  // length gives an empty window, and size is set to the window's length.
  TPartStream window(top, start, std::max<int64_t>(length, 0));
  TRFCTextReader reader;
  reader.Start(window);
  TMessageReader(reader, nested, start, depth_ + 1).Run();
  nested.size = std::max<int64_t>(length, 0);
}

}  // namespace

TRFCMessage& TRFCMessageParser::Parse(TStream& stream) {
  // A message kept from an earlier Parse is replaced. The parser itself is the text reader for the
  // top level.
  message_ = std::make_unique<TRFCMessage>();
  message_->SetStream(&stream, 0);
  Start(stream);
  TMessageReader(*this, *message_, 0, 0).Run();
  return *message_;
}

std::unique_ptr<TRFCMessage> RfcParseMessage(TStream& stream) {
  TRFCMessageParser parser;
  parser.Parse(stream);
  return parser.TakeMessage();
}

bool TRFCMessageParser::DecodePart(const TRFCMessagePart& part, TStream& out) {
  // Example: a part of size 120 with header_size 40 at absolute offset 500 decodes the 80 bytes
  // starting at 540. A part that is all header returns false.
  if (part.header_size >= part.size) return false;
  TStream* source = part.SourceStream();
  if (source == nullptr) return false;
  const int64_t start = part.AbsoluteOffset() + part.header_size;
  TPartStream content(*source, start, part.size - part.header_size);
  RfcDecodeContent(part.encoding_key, content, out);
  return true;
}

void TRFCMessageParser::EncodePart(uint32_t encoding_key, TStream& in, TStream& out,
                                   std::string_view file_name) {
  RfcEncodeContent(encoding_key, in, out, file_name);
}

}  // namespace quillon
