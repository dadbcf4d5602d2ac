/*
 * Shows a TMeterValue as a row of rounded squares and lets mouse and keys change it. Each setter
 * that changes the geometry forwards to meter_ and then calls Resized. Resized resizes the widget
 * to the meter's own width and height and repaints. Clicks and arrow keys both go through
 * SetValue, so the range and zero rules live in one place. Only a value the model accepts repaints
 * and emits valueChanged. Painting asks FillOf for each square's colour.
 */
#include "editing/grid_qt/rulezzz_meter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quillon {

namespace {

// The meter's colours are kept in the 0xBBGGRR form its settings use.
QColor FromBgr(uint32_t bgr) {
  // For example, 0x0000FF gives red 255, green 0 and blue 0.
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

}  // namespace

TRulezzzMeter::TRulezzzMeter(QWidget* parent)
    : QWidget(parent),
      rulezzz_(FromBgr(TMeterValue::kDefaultRulezzzColor)),
      suxxx_(FromBgr(TMeterValue::kDefaultSuxxxColor)) {
  // StrongFocus lets both Tab and a click give the meter the arrow keys.
  setFocusPolicy(Qt::StrongFocus);
  Resized();
}

void TRulezzzMeter::SetRange(int min, int max) {
  meter_.SetRange(min, max);
  Resized();
}

void TRulezzzMeter::SetShowZero(bool value) {
  meter_.SetShowZero(value);
  Resized();
}

void TRulezzzMeter::SetSquareSize(int size) {
  meter_.SetSquareSize(size);
  Resized();
}

void TRulezzzMeter::SetValue(int value) {
  // A refused value, including the current value set again, repaints nothing and emits nothing, so
  // a listener is not told twice.
  if (!meter_.SetValue(value)) return;
  update();
  emit valueChanged(value);
}

void TRulezzzMeter::SetRulezzzColor(const QColor& color) {
  rulezzz_ = color;
  update();
}

void TRulezzzMeter::SetSuxxxColor(const QColor& color) {
  suxxx_ = color;
  update();
}

void TRulezzzMeter::FitInto(const QRect& rect) {
  // TMeterValue picks the square size. Unlike the setters, there is no Resized here, because
  // setGeometry places the widget itself.
  const TCellRect place = meter_.FitInto({rect.x(), rect.y(), rect.width(), rect.height()});
  setGeometry(place.left, place.top, place.width, place.height);
  update();
}

QSize TRulezzzMeter::sizeHint() const {
  return QSize(meter_.Width(), meter_.Height());
}

void TRulezzzMeter::Resized() {
  resize(sizeHint());
  updateGeometry();
  update();
}

void TRulezzzMeter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int size = meter_.SquareSize();
  const qreal radius = size / 5.0;
  const QColor frame = isEnabled() ? QColor(Qt::black) : palette().color(QPalette::Mid);
  const QColor empty = palette().color(QPalette::Button);
  for (int n = 0; n < meter_.SquareCount(); ++n) {
    QColor fill = empty;
    switch (meter_.FillOf(meter_.SquareValue(n))) {
      case TMeterValue::TFill::kRulezzz:
        fill = rulezzz_;
        break;
      case TMeterValue::TFill::kSuxxx:
        fill = suxxx_;
        break;
      default:
        break;
    }
    // The half-pixel inset and the one pixel less keep the antialiased frame inside its square.
    // With size 10, square 2 spans 20.5 to 29.5.
    const QRectF square(n * size + 0.5, 0.5, size - 1.0, size - 1.0);
    painter.setPen(frame);
    painter.setBrush(fill);
    painter.drawRoundedRect(square, radius, radius);
  }
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void TRulezzzMeter::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  // ValueAt clamps a click left or right of the squares to Min or Max.
  SetValue(meter_.ValueAt(static_cast<int>(event->position().x())));
}

void TRulezzzMeter::keyPressEvent(QKeyEvent* event) {
  int step = 0;
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down) step = -1;
  if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up) step = 1;
  if (step == 0) return QWidget::keyPressEvent(event);
  int value = Value() + step;
  // Without ShowZero, a step onto 0 jumps past it: -1 plus 1 becomes 1. A step beyond Min or Max
  // is refused by SetValue, so nothing changes.
  if (value == 0 && !ShowZero()) value += step;
  SetValue(value);
}

}  // namespace quillon
