// The classic 3-D edges drawn by group boxes and panels.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>

namespace forms_qt {

// The system colours of 3-D edges: the shadow and the highlight of a button face.
inline const QColor BtnShadow{160, 160, 160};
inline const QColor BtnHighlight{255, 255, 255};

// A one-pixel edge around rect: top and left in topLeft, bottom and right in
// bottomRight; a lowered edge is shadow over highlight.
inline void DrawEdge(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight) {
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.left() + rect.width() - 1;
    const int bottom = rect.top() + rect.height() - 1;
    painter.fillRect(QRect(left, top, rect.width() - 1, 1), topLeft);
    painter.fillRect(QRect(left, top, 1, rect.height() - 1), topLeft);
    painter.fillRect(QRect(right, top, 1, rect.height()), bottomRight);
    painter.fillRect(QRect(left, bottom, rect.width(), 1), bottomRight);
}

} // namespace forms_qt
