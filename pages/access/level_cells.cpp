/*
 * Paints a level as four squares centred in a grid cell. A square holding a level point is filled
 * green or red inside a black rounded outline. The rest are drawn in the cell's background with a
 * darker border.
 */
#include "pages/access/level_cells.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace quillon::pages {

namespace {

const QColor kAllowColor(0x00, 0xF0, 0x00);
const QColor kRefuseColor(0xF0, 0x00, 0x00);

}  // namespace

int LevelSquareSize(const QRect& cell) {
  // Example: a 60×20 cell gives min(15, 20, 10) = 10; a 20×3 cell gives 3. The result is never
  // below 1, even for an empty cell.
  return std::max(1, std::min({cell.width() / 4, cell.height(), 10}));
}

void PaintLevelCell(QPainter& painter, const QRect& cell, int level, const QColor& background) {
  const int size = LevelSquareSize(cell);
  // Centres the row of four squares. Example: width 60, size 10 gives left = cell.left() + (60 -
  // 40) / 2 = cell.left() + 10.
  const int left = cell.left() + (cell.width() - 4 * size) / 2;
  const int top = cell.top() + (cell.height() - size) / 2;
  // Strength is clamped to 4: level 0 fills none, and -7 fills all four in red.
  const int strength = std::min(std::abs(level), 4);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int n = 0; n < 4; ++n) {
    const QRect square(left + n * size, top, size, size);
    if (n < strength) {
      painter.setPen(Qt::black);
      painter.setBrush(Qt::NoBrush);
      // Shrinking by one pixel keeps the outline inside the square. The fill below is inset by one
      // more so it does not cover the outline.
      painter.drawRoundedRect(square.adjusted(0, 0, -1, -1), 2, 2);
      painter.fillRect(square.adjusted(1, 1, -1, -1), level < 0 ? kRefuseColor : kAllowColor);
    } else {
      painter.setPen(background.darker(130));
      painter.setBrush(background);
      painter.drawRect(square.adjusted(0, 0, -1, -1));
    }
  }
  // Restores the painter's pen, brush and render hints for the caller's other cells.
  painter.restore();
}

}  // namespace quillon::pages
