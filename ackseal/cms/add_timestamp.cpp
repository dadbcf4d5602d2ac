/*
 * Asks a time-stamp service for a token over a SignerInfo and attaches it, turning every refusal
 * into a logged false. The processor chosen by algorithm builds the request together with the
 * expectation its reply must meet. The transport posts it, and the same processor checks and
 * attaches the reply. A std::runtime_error from any step is caught and logged; other exceptions
 * reach the caller.
 */
#include "ackseal/cms/add_timestamp.h"

#include <stdexcept>

#include "ackseal/cms/timestamp_processor.h"

namespace quillon::ackseal {

namespace {

void Log(const TimestampServices& services, const std::string& message) noexcept {
  if (!services.log) return;
  try {
    services.log("[Ackseal.dll] (AddTimestamp) " + message);
  } catch (...) {
    // A failing log sink must not take the signature with it.
  }
}

}  // namespace

bool AddTimestamp(TctsdSignerInfo& signer_info, CertificateList& certificates,
                  ObjectFactory hash_class, int32_t algorithm, const std::string& url,
                  const TimestampServices& services) {
  try {
    const TTimestampProcessorAbstract& processor = TimestampProcessor(algorithm);
    TMemoryStream request;
    TimestampExpectation expected;
    if (!processor.BuildRequest(signer_info, request, hash_class, services.rand, expected)) {
      Log(services, "Cannot build the time-stamp request");
      return false;
    }
    if (!services.transport) {
      Log(services, "No time-stamp transport");
      return false;
    }
    // The body is a view of the request's memory, so the request is cleared only after the
    // transport has returned.
    const ByteBuffer reply =
        services.transport({url, processor.ContentType(), processor.Accept(),
                            DerData(request.Memory(), static_cast<size_t>(request.Size()))});
    request.Clear();
    if (reply.empty()) {
      Log(services, "ReplyBody is empty");
      return false;
    }
    const TimestampOutcome outcome =
        processor.ProcessReply(signer_info, reply, certificates, expected);
    if (!outcome.attached) {
      Log(services, outcome.reason);
      return false;
    }
    return true;
  } catch (const std::runtime_error& e) {
    Log(services, std::string("Exception: ") + e.what());
  }
  return false;
}

}  // namespace quillon::ackseal
