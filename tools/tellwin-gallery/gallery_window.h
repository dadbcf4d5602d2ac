#pragma once
// The gallery's window: the users of one domain in a list page with its details panel, an option
// page bound to three keys of the server's options, and the rating meter, over a server folder
// opened in exclusive mode. Save and Revert act on both pages.

#include <QLabel>
#include <QMainWindow>

#include "model/domain.h"
#include "model/options.h"
#include "tools/tellwin-gallery/users_page.h"

namespace quillon {
class TQtOptionsPage;
class TRulezzzMeter;
}  // namespace quillon

namespace quillon::gallery {

class TGalleryWindow : public QMainWindow {
 public:
  // The window keeps neither set; the caller keeps them alive while the window lives.
  TGalleryWindow(const QString& domain_name, TUsers* users, TRefHolder<TOptions> options);
  ~TGalleryWindow() override;

  // Reads the users and the options into the pages.
  void Load();
  TUsersPage& UsersPage() const { return *users_page_; }
  TQtOptionsPage& OptionsPage() const { return *options_page_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TUsers* users_;
  TUsersPage* users_page_;
  TQtOptionsPage* options_page_;
  TRulezzzMeter* meter_;
  QLabel* meter_value_;
  QLabel* status_;
};

}  // namespace quillon::gallery
