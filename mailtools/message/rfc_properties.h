#pragma once
// The numbered string properties of parsed messages and parts, and the indexes of the address
// lists of a message.

#include <cstdint>

namespace quillon::rfc_prop {

// Properties of a TRFCMessage.
inline constexpr int32_t kSubject = 1;
inline constexpr int32_t kDate = 2;  // the raw "Date" value
inline constexpr int32_t kComments = 3;
inline constexpr int32_t kInReplyTo = 4;
inline constexpr int32_t kMessageId = 5;
inline constexpr int32_t kNewsgroups = 6;
inline constexpr int32_t kMailer = 7;
inline constexpr int32_t kOrganization = 11;
inline constexpr int32_t kPriority = 14;  // "1" to "5"
inline constexpr int32_t kMessageLocation = 16;
inline constexpr int32_t kReferences = 24;  // the last "References" value
inline constexpr int32_t kReturnPath = 41;
inline constexpr int32_t kNotificationTo = 49;
inline constexpr int32_t kReturnReceiptTo = 50;
inline constexpr int32_t kAllReferences = 57;  // every "References" value, blank-separated

// Properties of a TRFCMessagePart.
inline constexpr int32_t kMediaType = 8;
inline constexpr int32_t kMediaSubtype = 9;
inline constexpr int32_t kContentId = 12;
inline constexpr int32_t kContentMd5 = 13;
inline constexpr int32_t kContentLocation = 16;
inline constexpr int32_t kEncoding = 17;
inline constexpr int32_t kCharset = 18;
inline constexpr int32_t kBoundary = 19;
inline constexpr int32_t kTypeFileName = 21;         // "name" or "filename" of Content-Type
inline constexpr int32_t kDispositionFileName = 22;  // "filename" or "name" of Content-Disposition
inline constexpr int32_t kReportType = 23;
inline constexpr int32_t kDescription = 25;
inline constexpr int32_t kDisposition = 26;
inline constexpr int32_t kId = 29;
inline constexpr int32_t kAccessType = 30;
inline constexpr int32_t kExpiration = 31;
inline constexpr int32_t kSize = 32;
inline constexpr int32_t kPermission = 33;
inline constexpr int32_t kSite = 34;
inline constexpr int32_t kDirectory = 35;
inline constexpr int32_t kMode = 36;
inline constexpr int32_t kServer = 37;
inline constexpr int32_t kParamSubject = 38;
inline constexpr int32_t kNumber = 52;
inline constexpr int32_t kTotal = 53;
// 54, the local file that holds a part's content, is no numbered property here: see
// TRFCMessagePart::ContentFile.
inline constexpr int32_t kMicalg = 58;
inline constexpr int32_t kSmimeType = 59;
inline constexpr int32_t kProtocol = 60;
inline constexpr int32_t kProtocolType = 61;
inline constexpr int32_t kProtocolSubtype = 62;

}  // namespace quillon::rfc_prop

namespace quillon::rfc_list {

// Indexes of the address lists of a TRFCMessage.
inline constexpr int kTo = 0;  // "To", "Apparently-To"
inline constexpr int kCc = 1;
inline constexpr int kBcc = 2;
inline constexpr int kFrom = 3;
inline constexpr int kReplyTo = 4;
inline constexpr int kSender = 5;
inline constexpr int kXSender = 6;
inline constexpr int kResentFrom = 7;
inline constexpr int kResentTo = 8;
inline constexpr int kCount = 9;

}  // namespace quillon::rfc_list
