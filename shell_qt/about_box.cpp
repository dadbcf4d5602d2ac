/*
 * Builds a fixed-size About dialog. On the left is the application's window icon at 48 by 48
 * pixels; beside it are a bold, enlarged product name and a form with the application name,
 * version and company. One OK button closes the dialog, and the button box's accept and reject
 * signals both end in accept().
 */
#include "shell_qt/about_box.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace quillon::shell {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle("About");
  // A plain dialog: a title bar without the minimise, maximise and help buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  auto* icon = new QLabel(this);
  icon->setObjectName("lIcon");
  QIcon program_icon = QApplication::windowIcon();
  // With no window icon set on the application, a standard computer icon is shown instead, so the
  // label never gets an empty pixmap.
  if (program_icon.isNull()) program_icon = style()->standardIcon(QStyle::SP_ComputerIcon);
  icon->setPixmap(program_icon.pixmap(48, 48));
  icon->setAlignment(Qt::AlignTop);

  auto* product = new QLabel(kProductName, this);
  product->setObjectName("lProductName");
  QFont bold = product->font();
  bold.setBold(true);
  // The size factor is relative to the label's own font: a 9-point font becomes 11.7 points.
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  product->setFont(bold);

  auto* details = new QFormLayout;
  auto* application = new QLabel(kApplicationName, this);
  application->setObjectName("lApplication");
  auto* version = new QLabel(kProductVersion, this);
  version->setObjectName("lVersion");
  auto* company = new QLabel(kCompanyName, this);
  company->setObjectName("lCompany");
  details->addRow(application);
  details->addRow("Version", version);
  details->addRow(company);

  auto* texts = new QVBoxLayout;
  texts->addWidget(product);
  texts->addLayout(details);
  texts->addStretch(1);

  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addSpacing(12);
  // Stretch factor 1 gives any spare width to the texts, so the icon column keeps its pixmap's
  // width.
  top->addLayout(texts, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // Escape closes the box as OK does.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  // SetFixedSize pins the dialog to its layout's size hint, so it cannot be resized and follows
  // the length of the texts.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace quillon::shell
