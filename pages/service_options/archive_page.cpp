/*
 * Shows the archive and audit options as two titled group boxes, each filled with the rows of the
 * option table that name its place, and enables the root directory edit only while archiving is
 * switched on.
 */
#include "pages/service_options/archive_page.h"

#include <QAbstractButton>
#include <QGroupBox>

namespace quillon::pages::service {
namespace {

enum Place { kArchiving, kAudit };
constexpr int kRootDirTag = 1;

const TOptionRow kRows[] = {
    CheckRow("Enable Message Archiving", "Archive", "Arc_Enabled", false, kArchiving),
    TextRow("Archive Root Dir:", "Archive", "Arc_RootDir", ".\\Archive\\", kArchiving, kRootDirTag),
    CheckRow("Enable Message Audit", "Audit", "Aud_MsgEnabled", false, kAudit),
};

}  // namespace

std::span<const TOptionRow> TArchiveOptionsPage::Rows() {
  return kRows;
}

TArchiveOptionsPage::TArchiveOptionsPage(TRefHolder<TOptions> options, QWidget* parent)
    : TServicePage(std::move(options), parent) {
  // Place values also serve as indexes: kArchiving is 0 and kAudit is 1, so each picks its own
  // form and title.
  QFormLayout* forms[2];
  const char* titles[2] = {"Message Archiving", "Message Audit"};
  for (int place : {kArchiving, kAudit}) {
    auto* box = new QGroupBox(QString::fromLatin1(titles[place]), this);
    forms[place] = new QFormLayout(box);
    PageLayout()->addWidget(box);
  }
  PageLayout()->addStretch(1);
  controls_ = BindRows(
      *this, kRows, [&forms](int place) { return forms[place]; }, [this] { Follow(); });
}

void TArchiveOptionsPage::UpdateEnabling() {
  // controls_[0] is the archiving check box only because it is the first row of kRows, so
  // reordering the table breaks this cast.
  EnableTagged(kRootDirTag, static_cast<QAbstractButton*>(controls_[0].control)->isChecked());
}

}  // namespace quillon::pages::service
