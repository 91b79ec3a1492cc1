#pragma once

// Small shapes the parts of a table view draw. Internal to the grid platform.

class QColor;
class QPainter;
class QRect;

// A filled triangle centred in `r`, pointing down or up.
void drawTriangle(QPainter *p, const QRect &r, bool down, const QColor &color);
