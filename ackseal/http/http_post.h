#pragma once
// The one exchange the time-stamp step needs: POST a body to a URL, directly or through the
// configured proxy, and get the reply body back.

#include <memory>
#include <string>
#include <string_view>

#include "ackseal/http/cancel_event.h"
#include "ackseal/http/http_request.h"
#include "ackseal/http/http_settings.h"

namespace quillon::ackseal {

class IHttpLog;

// The request HttpPost sends: method POST, the parts of the URL, and the lines "Content-Type"
// and "Accept" (each only when given), "User-Agent: Transport" and "Pragma: no-cache". The
// time-out is the settings' one.
THttpRequest MakePostRequest(std::string_view body, std::string_view url,
                             std::string_view content_type, std::string_view accept,
                             const HttpTransportSettings& settings);

// The reply body of a 200 reply that arrived whole; empty after any failure, which the log
// sink (may be null) has been told about. Runs the exchange on a worker thread and waits for
// it; setting cancel ends it early.
std::string HttpPost(std::string_view body, std::string_view url, std::string_view content_type,
                     std::string_view accept, const HttpTransportSettings& settings, IHttpLog* log,
                     std::shared_ptr<TCancelEvent> cancel = nullptr);

// The process-wide configuration that the plug-in sets at start-up, and HttpPost over it.
// The sink must stay valid until it is replaced.
void SetHttpTransport(const HttpTransportSettings& settings, IHttpLog* log);
std::string HttpPost(std::string_view body, std::string_view url, std::string_view content_type,
                     std::string_view accept);

}  // namespace quillon::ackseal
