#pragma once

// The lines and circles of markers, drawn thousands of times in a crowded
// view, made once as pictures and then put down. A picture holds what the
// drawing leaves on a clear ground, and putting it down blends each pixel as
// the drawing does: the same pixels at a fraction of the cost.

#include <QColor>
#include <QImage>
#include <QPen>
#include <QRect>
#include <QSize>

#include <vector>

class QPainter;

class MarkerStamps
{
public:
    // Whether pictures give the painter's own pixels on this painter: a
    // raster image of 32-bit pixels, moved by whole pixels at most, blended
    // over at full opacity.
    static bool usable(const QPainter& painter);

    // What drawEllipse(rect) draws antialiased, filled with the colour and
    // without an outline.
    void circle(QPainter& painter, const QColor& colour, const QRect& rect);

    // A line of drawLine(x, top, x, bottom) without antialiasing, in an
    // opaque pen.
    struct line
    {
        int x = 0;
        QPen pen;
    };
    // Puts down at once the parts above row `split` of such lines, in the
    // order given, as drawing the lines whole would leave them when nothing
    // else is drawn above `split` meanwhile; columns from `width` on are
    // left out. False, having drawn nothing, when a pen draws beside its
    // line's column or above its top.
    bool line_tops(QPainter& painter, const std::vector<line>& lines, int top, int split, int bottom,
                   int width);
    // The part of such a line from row `split` down.
    void line_bottom(QPainter& painter, const QPen& pen, int x, int top, int split, int bottom);

private:
    struct circle_stamp
    {
        QColor colour;
        QSize size;
        QImage image;
    };
    // The line drawn one column in from the left and two rows down, for
    // pixels a pen may set beside it.
    struct line_stamp
    {
        QPen pen;
        int length = 0;
        QImage image;
        // Only the line's own column is drawn, from its top on.
        bool in_column = false;
    };

    const line_stamp& line_picture(const QPen& pen, int length);

    std::vector<circle_stamp> circles_;
    std::vector<line_stamp> lines_;
    // The parts above the split of a paint's lines.
    QImage tops_;
};
