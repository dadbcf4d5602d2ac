/*
 * Maps a configuration node's page kind to a new service option page, each given an options holder
 * opened from the context's drivers; any other kind gets an empty result.
 */
#include "pages/service_options/service_options_pages.h"

#include "model/registry_sets.h"
#include "pages/service_options/archive_page.h"
#include "pages/service_options/dns_list_dialog.h"
#include "pages/service_options/dns_page.h"
#include "pages/service_options/log_page.h"
#include "pages/service_options/rules_page.h"

namespace quillon::pages {

TMadePage MakeServiceOptionsPage(const shell::TConfigNode& node, TPageContext& context,
                                 QWidget* parent) {
  using namespace service;
  // Options are opened only inside a matching branch, once for the page built there.
  auto options = [&context] { return TRefHolder<TOptions>(OpenOptions(context.drivers)); };
  switch (node.Page()) {
    case shell::TPageKind::kDnsOptions:
      // The DNS page gets its list editor as a callback that opens EditDnsList over the page with
      // the current text.
      return new TDnsOptionsPage(options(), parent, [](QWidget* page, const std::string& text) {
        return EditDnsList(page, text);
      });
    case shell::TPageKind::kLogOptions:
      return new TLogOptionsPage(options(), parent);
    case shell::TPageKind::kArchiveOptions:
      return new TArchiveOptionsPage(options(), parent);
    case shell::TPageKind::kRuleOptions:
      return new TRulesOptionsPage(options(), parent);
    default:
      return {};
  }
}

}  // namespace quillon::pages
