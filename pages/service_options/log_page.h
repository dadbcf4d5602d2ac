#pragma once
// What the server logs and how each of its log files is split and purged (section Common).

#include <span>
#include <string>
#include <vector>

#include "pages/service_options/option_rows.h"
#include "pages/service_options/service_page.h"

namespace quillon::pages::service {

// One log file: the prefix of its five splitting and purging keys, and its file name.
struct TLogFile {
  const char* prefix;
  const char* file;
};

class TLogOptionsPage : public TServicePage {
 public:
  TLogOptionsPage(TRefHolder<TOptions> options, QWidget* parent);

  // The rows of the "Parameters" tab, then five rows per log file in the order of LogFiles().
  static std::span<const TOptionRow> Rows();
  static std::span<const TLogFile> LogFiles();

 protected:
  void UpdateEnabling() override;

 private:
  TRowControls controls_;
};

}  // namespace quillon::pages::service
