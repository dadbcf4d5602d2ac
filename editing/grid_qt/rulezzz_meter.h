#pragma once
// TRulezzzMeter: a rating control of coloured squares from Min to Max (editing/grid/meter_value.h
// holds the logic). A click picks the square under the pointer; Left and Right step the value (over
// 0 unless ShowZero). Used as a cell editor and on rule pages (Min -4, Max 4).

#include <QColor>
#include <QWidget>

#include "editing/grid/meter_value.h"

namespace quillon {

class TRulezzzMeter : public QWidget {
  Q_OBJECT

 public:
  explicit TRulezzzMeter(QWidget* parent = nullptr);

  int Min() const { return meter_.Min(); }
  int Max() const { return meter_.Max(); }
  void SetRange(int min, int max);
  bool ShowZero() const { return meter_.ShowZero(); }
  void SetShowZero(bool value);
  int SquareSize() const { return meter_.SquareSize(); }
  void SetSquareSize(int size);
  int Value() const { return meter_.Value(); }
  // Outside Min..Max, or 0 without ShowZero, ignored; an accepted value repaints and emits
  // valueChanged.
  void SetValue(int value);
  QColor RulezzzColor() const { return rulezzz_; }
  void SetRulezzzColor(const QColor& color);
  QColor SuxxxColor() const { return suxxx_; }
  void SetSuxxxColor(const QColor& color);
  // Squares as large as fit in rect (in the parent's coordinates), the meter centred in it.
  void FitInto(const QRect& rect);

  QSize sizeHint() const override;
  const TMeterValue& Meter() const { return meter_; }

 signals:
  void valueChanged(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Resized();

  TMeterValue meter_;
  QColor rulezzz_;
  QColor suxxx_;
};

}  // namespace quillon
