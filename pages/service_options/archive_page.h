#pragma once
// The message archive and message audit switches (sections Archive and Audit).

#include <span>

#include "pages/service_options/option_rows.h"
#include "pages/service_options/service_page.h"

namespace quillon::pages::service {

class TArchiveOptionsPage : public TServicePage {
 public:
  TArchiveOptionsPage(TRefHolder<TOptions> options, QWidget* parent);

  static std::span<const TOptionRow> Rows();

 protected:
  void UpdateEnabling() override;

 private:
  TRowControls controls_;
};

}  // namespace quillon::pages::service
