#pragma once
// Levels and rule weights drawn in grid cells: four small squares centred in the cell, as many
// filled as the level's strength, green for allow and red for refuse; the others are outlines.

#include <QColor>
#include <QRect>

class QPainter;

namespace quillon::pages {

// A quarter of the cell's width, at most its height and at most 10 pixels.
int LevelSquareSize(const QRect& cell);
// level: -4..-1 or 1..4; 0 draws four outlines. background: the colour of the outlines.
void PaintLevelCell(QPainter& painter, const QRect& cell, int level, const QColor& background);

}  // namespace quillon::pages
