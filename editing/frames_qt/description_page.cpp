/*
 * Builds a static page from two parts added to the page layout: a framed top panel holding one
 * centred, wrapping, selectable label, and a client widget with a two-column grid. Each AddEntry
 * call appends one row to that grid. The stretch added last keeps all of it at the top of the
 * page.
 */
#include "editing/frames_qt/description_page.h"

#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>

namespace quillon {

TQtDescriptionPage::TQtDescriptionPage(QWidget* parent) : TQtPage(parent) {
  auto* top = new QFrame(this);
  top->setFrameShape(QFrame::StyledPanel);
  auto* top_layout = new QVBoxLayout(top);
  top_text_ = new QLabel(top);
  top_text_->setAlignment(Qt::AlignCenter);
  top_text_->setWordWrap(true);
  top_text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  top_layout->addWidget(top_text_);
  PageLayout()->addWidget(top);

  client_ = new QWidget(this);
  auto* grid = new QGridLayout(client_);
  // Column 1 takes all spare width, so descriptions wrap in the wide column while names keep their
  // natural width.
  grid->setColumnStretch(1, 1);
  PageLayout()->addWidget(client_);
  PageLayout()->addStretch(1);
}

void TQtDescriptionPage::SetTopText(const QString& text) {
  top_text_->setText(text);
}

void TQtDescriptionPage::AddEntry(const QString& name, const QString& description) {
  // The cast holds because the constructor gave client_ a QGridLayout.
  auto* grid = static_cast<QGridLayout*>(client_->layout());
  // rowCount() is one past the last row in use, so each entry goes below those before it.
  const int row = grid->rowCount();
  auto* name_label = new QLabel(name, client_);
  QFont bold = name_label->font();
  bold.setBold(true);
  name_label->setFont(bold);
  // Top alignment keeps a name level with the first line of a description that wraps.
  grid->addWidget(name_label, row, 0, Qt::AlignLeft | Qt::AlignTop);
  auto* text = new QLabel(description, client_);
  text->setWordWrap(true);
  grid->addWidget(text, row, 1);
}

}  // namespace quillon
