/*
 * Picks the general options page for a configuration node, giving it a new reference to the
 * server's option set opened through the context's drivers. Any other node gets an empty
 * TMadePage.
 */
#include "pages/general_options/general_options.h"

#include "general_pages.h"
#include "model/registry_sets.h"
#include "platform/dialup.h"

namespace quillon::pages {

TMadePage MakeGeneralOptionsPage(const shell::TConfigNode& node, TPageContext& context,
                                 QWidget* parent) {
  // A lambda, so the option set is opened only when the node has one of these pages.
  auto options = [&context] { return TRefHolder<TOptions>(OpenOptions(context.drivers)); };
  switch (node.Page()) {
    case shell::TPageKind::kCommonOptions:
      return new TCommonOptionsPage(options(), parent);
    case shell::TPageKind::kProtocolOptions:
      return new TProtocolOptionsPage(options(), parent);
    case shell::TPageKind::kSecurityOptions:
      return new TSecurityOptionsPage(options(), parent);
    case shell::TPageKind::kNetworkingOptions:
      // The connections this console's machine can dial, as the server's own list is not
      // reachable from here.
      return new TNetworkingOptionsPage(
          options(), [] { return platform::DialUpConnectionNames(); }, parent);
    default:
      return {};
  }
}

}  // namespace quillon::pages
