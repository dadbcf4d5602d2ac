/*
 * Builds the contents editor. A pair of radio buttons picks the kind. A driver combo is shown for
 * own contents, and a referral edit with a picker button for referral contents. Load fills the
 * controls from a record and the getters read them back. Update keeps the visible panel in step
 * with the chosen kind and with whether contents apply at all.
 */
#include "pages/mailboxes/contents_box.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "drivers/driver_registry.h"
#include "pages/mailboxes/qt_text.h"
#include "pages/mailboxes/record_dialogs.h"

namespace quillon::pages {

TContentsBox::TContentsBox(TDrivers& drivers, int depth, std::u16string (*shown)(std::string_view),
                           QWidget* parent)
    : QWidget(parent), drivers_(drivers), depth_(depth), shown_(shown) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  contents_ = new QGroupBox(QStringLiteral("Contents Type"), this);
  auto* contents_layout = new QHBoxLayout(contents_);
  own_ = new QRadioButton(QStringLiteral("O&wn contents"), contents_);
  referral_contents_ = new QRadioButton(QStringLiteral("Re&ferral contents"), contents_);
  contents_layout->addWidget(own_);
  contents_layout->addWidget(referral_contents_);
  contents_layout->addStretch();
  layout->addWidget(contents_);

  driver_panel_ = new QWidget(this);
  auto* driver_form = new QFormLayout(driver_panel_);
  driver_form->setContentsMargins(0, 0, 0, 0);
  driver_ = new QComboBox(driver_panel_);
  driver_form->addRow(QStringLiteral("&Driver:"), driver_);
  layout->addWidget(driver_panel_);

  referral_panel_ = new QWidget(this);
  auto* referral_layout = new QHBoxLayout(referral_panel_);
  referral_layout->setContentsMargins(0, 0, 0, 0);
  referral_ = new QLineEdit(referral_panel_);
  auto* label = new QLabel(QStringLiteral("R&eferral:"), referral_panel_);
  label->setBuddy(referral_);
  pick_ = new QPushButton(QStringLiteral("..."), referral_panel_);
  pick_->setAccessibleName(QStringLiteral("Select referral"));
  referral_layout->addWidget(label);
  referral_layout->addWidget(referral_, 1);
  referral_layout->addWidget(pick_);
  layout->addWidget(referral_panel_);
  // Only own_ is watched: the two buttons are auto-exclusive in one group box, so own_ toggles
  // whenever the choice moves between them. Load calls Update itself for a first setting that
  // toggles nothing.
  connect(own_, &QRadioButton::toggled, this, [this] { Update(); });
  connect(pick_, &QPushButton::clicked, this, [this] { Pick(); });
}

void TContentsBox::Load(bool referral, const std::optional<TGuid>& driver,
                        const QString& referral_text) {
  (referral ? referral_contents_ : own_)->setChecked(true);
  driver_->clear();
  // The combo lists the drivers in the set's order, so Driver maps an index straight back to a
  // driver. With no matching GUID the first driver is chosen; with several matches the last one
  // wins.
  int chosen = 0;
  for (int i = 0; i < drivers_.Count(); ++i) {
    driver_->addItem(FromStored(drivers_.Item(i)->DriverName()));
    if (driver && drivers_.Item(i)->DriverGuid() == *driver) chosen = i;
  }
  // An empty driver list leaves no selection, which Driver reports as nullopt.
  driver_->setCurrentIndex(drivers_.Count() > 0 ? chosen : -1);
  referral_->setText(referral_text);
  Update();
}

void TContentsBox::SetChoosable(bool choosable) {
  // Only the kind and the driver lock; the referral edit and its button stay usable.
  contents_->setEnabled(choosable);
  driver_panel_->setEnabled(choosable);
}

void TContentsBox::SetApplicable(bool applicable) {
  applicable_ = applicable;
  Update();
}

void TContentsBox::Update() {
  driver_panel_->setVisible(applicable_ && own_->isChecked());
  referral_panel_->setVisible(applicable_ && referral_contents_->isChecked());
}

void TContentsBox::Pick() {
  // An injected record_picker, when set, replaces the dialog; the picked path is shown through the
  // shown_ converter.
  const std::optional<std::string> picked =
      record_picker ? record_picker(depth_, this) : PickRecord(drivers_, depth_, this);
  if (picked) referral_->setText(FromWide(shown_(*picked)));
}

bool TContentsBox::Referral() const {
  return referral_contents_->isChecked();
}

std::optional<TGuid> TContentsBox::Driver() const {
  const int index = driver_->currentIndex();
  // Out of range covers no selection (-1) and a list that shrank since Load.
  if (index < 0 || index >= drivers_.Count()) return std::nullopt;
  return drivers_.Item(index)->DriverGuid();
}

QString TContentsBox::ReferralText() const {
  return referral_->text();
}

}  // namespace quillon::pages
