/*
 * Turns raw header lines into message data. RfcSplitHeaderField cuts a line into its name, key and
 * an unfolded value. RfcApplyPartField handles the Content-* fields of a body part.
 * RfcApplyMessageField looks up the field's key in kTopRules and stores it as a property, date,
 * priority, reference or address list. Content-* fields and unknown fields fall through to the
 * root part. Both paths share ApplyContentField, which tokenises parameterised values and fills
 * part properties and keys from the tables in this file.
 */
#include "rfc_header_fields.h"

#include <algorithm>

#include "foundation/ascii_text.h"
#include "mailtools/message/rfc_date.h"
#include "mailtools/message/rfc_key.h"
#include "mailtools/message/rfc_message.h"
#include "mailtools/message/rfc_properties.h"
#include "mailtools/message/rfc_token.h"

namespace quillon {

namespace {

// What a Content-Type parameter sets.
struct TParamRule {
  uint32_t key;
  int32_t property;
  // True when the parameter value is stored upper-cased, as charset and mode are.
  bool upper;
};

constexpr TParamRule kTypeParams[] = {
    {RfcKeyOf("charset"), rfc_prop::kCharset, true},
    {RfcKeyOf("boundary"), rfc_prop::kBoundary, false},
    {RfcKeyOf("report-type"), rfc_prop::kReportType, false},
    {RfcKeyOf("id"), rfc_prop::kId, false},
    {RfcKeyOf("access-type"), rfc_prop::kAccessType, true},
    {RfcKeyOf("expiration"), rfc_prop::kExpiration, true},
    {RfcKeyOf("size"), rfc_prop::kSize, false},
    {RfcKeyOf("permission"), rfc_prop::kPermission, true},
    {RfcKeyOf("site"), rfc_prop::kSite, false},
    {RfcKeyOf("directory"), rfc_prop::kDirectory, false},
    {RfcKeyOf("mode"), rfc_prop::kMode, true},
    {RfcKeyOf("server"), rfc_prop::kServer, false},
    {RfcKeyOf("subject"), rfc_prop::kParamSubject, false},
    {RfcKeyOf("number"), rfc_prop::kNumber, false},
    {RfcKeyOf("total"), rfc_prop::kTotal, false},
    {RfcKeyOf("micalg"), rfc_prop::kMicalg, false},
    {RfcKeyOf("smime-type"), rfc_prop::kSmimeType, false},
};

constexpr uint32_t kName = RfcKeyOf("name");
constexpr uint32_t kFileName = RfcKeyOf("filename");
constexpr uint32_t kProtocolParam = RfcKeyOf("protocol");

// The "name=value" runs after the first ";" of a tokenised value, in order.
template <typename Take>
void ForEachParameter(const TRFCTokenList& tokens, int index, Take take) {
  // The loop ends only because RfcCollectParameter moves index on; runs without "=" are skipped.
  while (index < tokens.Count()) {
    const std::string text = RfcCollectParameter(tokens, index);
    const size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    take(text.substr(0, equals), text.substr(equals + 1));
  }
}

// The first two runs of characters that are neither controls, blanks nor "/".
void SplitProtocol(TRFCMessagePart& part, std::string_view protocol) {
  int32_t property = rfc_prop::kProtocolType;
  size_t i = 0;
  // Property numbers are used consecutively from kProtocolType through kProtocolSubtype, so
  // "application/pkcs7-signature" sets the type to application and the subtype to pkcs7-signature,
  // and any third run is ignored.
  while (property <= rfc_prop::kProtocolSubtype && i < protocol.size()) {
    auto inside = [&](size_t at) {
      return static_cast<uint8_t>(protocol[at]) > ' ' && protocol[at] != '/';
    };
    while (i < protocol.size() && !inside(i)) ++i;
    const size_t start = i;
    while (i < protocol.size() && inside(i)) ++i;
    if (i > start) part.SetStr(property++, protocol.substr(start, i - start));
  }
}

void ContentType(TRFCMessagePart& part, std::string_view value) {
  TRFCTokenList tokens;
  RfcTokenise(value, tokens);
  int index = 0;
  const std::string media = RfcCollectParameter(tokens, index);
  const size_t slash = media.find('/');
  // Without a "/" in the media type, nothing is recorded, not even the parameters.
  if (slash == std::string::npos) return;
  const std::string type = UpperAscii(media.substr(0, slash));
  const std::string subtype = UpperAscii(media.substr(slash + 1));
  part.SetStr(rfc_prop::kMediaType, type);
  part.SetStr(rfc_prop::kMediaSubtype, subtype);
  part.type_key = RfcKey(type);
  part.subtype_key = RfcKey(subtype);
  ForEachParameter(tokens, index, [&](const std::string& name, const std::string& text) {
    // Every parameter is kept in the raw list, even those that also set a property below.
    part.parameters.Add(name, text);
    const uint32_t key = RfcKey(name);
    // "name" always overwrites the file name, while "filename" fills it only when it is still
    // empty, so "name" wins in either order.
    if (key == kName || (key == kFileName && part.GetStr(rfc_prop::kTypeFileName).empty())) {
      part.SetStr(rfc_prop::kTypeFileName, text);
      return;
    }
    if (key == kProtocolParam) {
      const std::string protocol(Trim(text));
      part.SetStr(rfc_prop::kProtocol, protocol);
      SplitProtocol(part, protocol);
      return;
    }
    for (const TParamRule& rule : kTypeParams) {
      if (rule.key != key) continue;
      part.SetStr(rule.property, rule.upper ? UpperAscii(text) : text);
      // The charset key is hashed from the raw text; RfcKey upper-cases before hashing, so it
      // matches the upper-cased property.
      if (rule.property == rfc_prop::kCharset) part.charset_key = RfcKey(text);
      return;
    }
  });
}

void ContentDisposition(TRFCMessagePart& part, std::string_view value) {
  TRFCTokenList tokens;
  RfcTokenise(value, tokens);
  int index = 0;
  const std::string type = UpperAscii(RfcCollectParameter(tokens, index));
  part.SetStr(rfc_prop::kDisposition, type);
  part.disposition_key = RfcKey(type);
  ForEachParameter(tokens, index, [&](const std::string& name, const std::string& text) {
    const uint32_t key = RfcKey(name);
    // This is the reverse of Content-Type: here "filename" wins and "name" only fills an empty
    // slot.
    if (key == kFileName || (key == kName && part.GetStr(rfc_prop::kDispositionFileName).empty()))
      part.SetStr(rfc_prop::kDispositionFileName, text);
  });
}

// Only the first run of the value, before any ";", is returned; parameters are discarded.
std::string Collected(std::string_view value) {
  TRFCTokenList tokens;
  RfcTokenise(value, tokens);
  int index = 0;
  return RfcCollectParameter(tokens, index);
}

constexpr uint32_t kContentType = RfcKeyOf("Content-Type");
constexpr uint32_t kContentTransferEncoding = RfcKeyOf("Content-Transfer-Encoding");
constexpr uint32_t kContentDisposition = RfcKeyOf("Content-Disposition");
constexpr uint32_t kContentId = RfcKeyOf("Content-ID");
constexpr uint32_t kContentDescription = RfcKeyOf("Content-Description");
constexpr uint32_t kContentMd5 = RfcKeyOf("Content-MD5");
constexpr uint32_t kContentLocation = RfcKeyOf("Content-Location");

// The Content-* fields shared by part headers and the top-level header. False for other names.
bool ApplyContentField(TRFCMessagePart& part, const TRFCHeaderField& field) {
  // Content-Location is absent here because parts and the top-level header store it under
  // different properties.
  switch (field.key) {
    case kContentType:
      ContentType(part, field.value);
      return true;
    case kContentTransferEncoding: {
      const std::string encoding = UpperAscii(Collected(field.value));
      part.SetStr(rfc_prop::kEncoding, encoding);
      part.encoding_key = RfcKey(encoding);
      return true;
    }
    case kContentDisposition:
      ContentDisposition(part, field.value);
      return true;
    case kContentId:
      part.SetStr(rfc_prop::kContentId, UpperAscii(Collected(field.value)));
      return true;
    case kContentDescription:
      // The description is kept as written, because it is free text rather than a token.
      part.SetStr(rfc_prop::kDescription, field.value);
      return true;
    case kContentMd5:
      part.SetStr(rfc_prop::kContentMd5, UpperAscii(Collected(field.value)));
      return true;
    default:
      return false;
  }
}

void AddOtherField(TRFCMessagePart& part, const TRFCHeaderField& field) {
  std::string name(Trim(field.name));
  std::string value(Trim(field.value));
  // Surrounding blanks are trimmed, and a field whose name or value is empty after trimming is not
  // kept.
  if (!name.empty() && !value.empty()) part.headers.Add(name, value);
}

enum class TTopAction { kProperty, kDate, kPriority, kReferences, kAddresses };

struct TTopRule {
  uint32_t key;
  TTopAction action;
  int32_t target;  // property number or address list index
};

// Several field names share one target; for property rules, the last such field in the header
// overwrites the earlier ones.
constexpr TTopRule kTopRules[] = {
    {RfcKeyOf("Subject"), TTopAction::kProperty, rfc_prop::kSubject},
    {RfcKeyOf("Date"), TTopAction::kDate, rfc_prop::kDate},
    {RfcKeyOf("Comments"), TTopAction::kProperty, rfc_prop::kComments},
    {RfcKeyOf("Comment"), TTopAction::kProperty, rfc_prop::kComments},
    {RfcKeyOf("In-Reply-To"), TTopAction::kProperty, rfc_prop::kInReplyTo},
    {RfcKeyOf("Message-ID"), TTopAction::kProperty, rfc_prop::kMessageId},
    {RfcKeyOf("Newsgroups"), TTopAction::kProperty, rfc_prop::kNewsgroups},
    {RfcKeyOf("X-Mailer"), TTopAction::kProperty, rfc_prop::kMailer},
    {RfcKeyOf("User-Agent"), TTopAction::kProperty, rfc_prop::kMailer},
    {RfcKeyOf("Mailer"), TTopAction::kProperty, rfc_prop::kMailer},
    {RfcKeyOf("Organization"), TTopAction::kProperty, rfc_prop::kOrganization},
    {RfcKeyOf("X-Priority"), TTopAction::kPriority, rfc_prop::kPriority},
    {RfcKeyOf("X-MSMail-Priority"), TTopAction::kPriority, rfc_prop::kPriority},
    {RfcKeyOf("Priority"), TTopAction::kPriority, rfc_prop::kPriority},
    {RfcKeyOf("Content-Location"), TTopAction::kProperty, rfc_prop::kMessageLocation},
    {RfcKeyOf("References"), TTopAction::kReferences, rfc_prop::kReferences},
    {RfcKeyOf("Return-Path"), TTopAction::kProperty, rfc_prop::kReturnPath},
    {RfcKeyOf("X-Confirm-Reading-To"), TTopAction::kProperty, rfc_prop::kNotificationTo},
    {RfcKeyOf("Disposition-Notification-To"), TTopAction::kProperty, rfc_prop::kNotificationTo},
    {RfcKeyOf("Return-Receipt-To"), TTopAction::kProperty, rfc_prop::kReturnReceiptTo},
    {RfcKeyOf("To"), TTopAction::kAddresses, rfc_list::kTo},
    {RfcKeyOf("Apparently-To"), TTopAction::kAddresses, rfc_list::kTo},
    {RfcKeyOf("Cc"), TTopAction::kAddresses, rfc_list::kCc},
    {RfcKeyOf("Bcc"), TTopAction::kAddresses, rfc_list::kBcc},
    {RfcKeyOf("From"), TTopAction::kAddresses, rfc_list::kFrom},
    {RfcKeyOf("Reply-To"), TTopAction::kAddresses, rfc_list::kReplyTo},
    {RfcKeyOf("Sender"), TTopAction::kAddresses, rfc_list::kSender},
    {RfcKeyOf("X-Sender"), TTopAction::kAddresses, rfc_list::kXSender},
    {RfcKeyOf("Resent-From"), TTopAction::kAddresses, rfc_list::kResentFrom},
    {RfcKeyOf("Resent-To"), TTopAction::kAddresses, rfc_list::kResentTo},
};

struct TPriorityWord {
  uint32_t key;
  int priority;
};

// Words give 1 (highest) to 5 (lowest); 3 is the value used when nothing matches.
constexpr TPriorityWord kPriorityWords[] = {
    {RfcKeyOf("Highest"), 1}, {RfcKeyOf("High"), 2},   {RfcKeyOf("Urgent"), 2},
    {RfcKeyOf("Low"), 4},     {RfcKeyOf("Lowest"), 5},
};

}  // namespace

bool RfcSplitHeaderField(std::string_view text, TRFCHeaderField& field) {
  TRFCTokenList tokens;
  RfcTokenise(text, tokens, {}, 2);
  // The colon may follow comments after the name, as in "Subject (x): ...".
  int colon = 1;
  while (tokens[colon].kind == TRFCTokenKind::kComment) ++colon;
  if (tokens.Count() == 0 || tokens[0].kind == TRFCTokenKind::kComment ||
      !tokens[colon].IsSpecial(':'))
    return false;
  field.name = tokens[0].text;
  field.key = tokens[0].key;
  field.value.clear();
  // The value is cut from the raw text after the colon's position rather than rebuilt from tokens,
  // so quoting and comments stay as written.
  std::string_view rest = text.substr(static_cast<size_t>(tokens[colon].position) + 1);
  field.value.reserve(rest.size());
  // Unfolds the value: CR and LF are dropped, tabs become blanks and leading blanks are skipped,
  // so "\tHi\r\n there" becomes "Hi there".
  for (char ch : rest) {
    if (ch == '\r' || ch == '\n') continue;
    if (ch == '\t') ch = ' ';
    if (ch == ' ' && field.value.empty()) continue;
    field.value += ch;
  }
  return true;
}

void RfcApplyPartField(TRFCMessagePart& part, const TRFCHeaderField& field) {
  if (ApplyContentField(part, field)) return;
  // A part's Content-Location has its own property; at the top level, the same name maps to
  // kMessageLocation through kTopRules.
  if (field.key == kContentLocation) {
    part.SetStr(rfc_prop::kContentLocation, field.value);
    return;
  }
  // "X-Content-File" stays an ordinary field: a message must not name local files.
  AddOtherField(part, field);
}

int RfcPriority(std::string_view value) {
  TRFCTokenList tokens;
  RfcTokenise(value, tokens, {}, 1);
  int first = 0;
  while (tokens[first].kind == TRFCTokenKind::kComment) ++first;
  const TRFCToken& token = tokens[first];
  // Numbers 1, 2, 4 and 5 are taken as they are; any other number, or a word such as "Urgent"
  // (giving 2), goes through the word table, and anything unknown gives 3.
  if (token.number >= 1 && token.number <= 5 && token.number != 3) return token.number;
  for (const TPriorityWord& word : kPriorityWords)
    if (word.key == token.key) return word.priority;
  return 3;
}

void RfcApplyMessageField(TRFCMessage& message, const TRFCHeaderField& field) {
  const TTopRule* rule = nullptr;
  for (const TTopRule& candidate : kTopRules)
    if (candidate.key == field.key) rule = &candidate;
  if (rule == nullptr) {
    // Fields with no rule are applied to the root part: Content-* fields set its properties, and
    // all others join its raw header list.
    if (!ApplyContentField(message.Root(), field)) AddOtherField(message.Root(), field);
    return;
  }
  switch (rule->action) {
    case TTopAction::kProperty:
      message.SetStr(rule->target, field.value);
      break;
    case TTopAction::kDate: {
      message.SetStr(rule->target, field.value);
      TRFCTokenList tokens;
      RfcTokenise(field.value, tokens);
      int index = 0;
      // Both the text and the parsed day count are kept; the parse uses the cached startup offset,
      // so date holds local time.
      message.date = RfcParseDate(tokens, index);
      break;
    }
    case TTopAction::kPriority:
      message.SetStr(rule->target, std::to_string(RfcPriority(field.value)));
      break;
    case TTopAction::kReferences: {
      // References holds only the latest field, while AllReferences joins every References field
      // seen so far with a blank.
      const std::string all = message.GetStr(rfc_prop::kAllReferences);
      message.SetStr(rule->target, field.value);
      message.SetStr(rfc_prop::kAllReferences, all.empty() ? field.value : all + " " + field.value);
      break;
    }
    case TTopAction::kAddresses: {
      TRFCTokenList tokens;
      RfcTokenise(field.value, tokens);
      std::vector<TRFCAddress> addresses;
      // Addresses are appended to the existing list, so To and Apparently-To, or repeated Cc
      // fields, accumulate rather than replace.
      RfcParseAddressList(tokens, 0, addresses);
      TRFCAddressList& list = message.AddressesForWriting(rule->target);
      for (const TRFCAddress& address : addresses) list.Add(address);
      break;
    }
  }
}

}  // namespace quillon
