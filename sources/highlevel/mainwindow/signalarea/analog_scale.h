#pragma once

// The vertical mapping of an analog row: values to pixel rows for the grid
// and for the trace, on a decimal or a logarithmic scale, zoomed by the
// element's scale and scrolled by its offset, and the values of the grid
// lines. Pure arithmetic, shared by the analog passes and their tests.

#include <vector>

class AnalogScale
{
public:
    // top and bottom: the row's first and last pixel rows; min and max: the
    // channel's values; scale (1 to 1000) and offset (value units, or
    // decades on the logarithmic scale): the element's zoom and scroll.
    AnalogScale(bool log_scale, double min, double max, double scale, double offset, int top, int bottom);

    bool log_scale() const { return log_; }
    // The logarithmic scale needs positive values.
    bool drawable() const { return !log_ || min_ > 0; }

    // Pixel row (not yet truncated) of value v for the grid. On the
    // logarithmic scale v is a value, not its logarithm.
    double grid_y(double v) const;
    // Pixel row of a trace value; on the logarithmic scale v is already the
    // value's log10. A channel whose minimum equals its maximum has no
    // height on the decimal scale: its values lie on the middle line.
    double trace_y(double v) const;

    // A pixel row: truncated toward zero.
    static int pixel(double y);

    // Grid lines wanted for the row: at most 10, one per font row.
    static int lines_wanted(int top, int bottom, int font_pixels);

    struct grid
    {
        std::vector<double> major; // ascending values
        std::vector<double> minor; // logarithmic tenths between the majors
    };
    // The grid values for n lines wanted; empty when max - min <= 0.
    grid grid_values(int n) const;

private:
    grid decimal_grid(int n) const;
    grid log_grid(int n) const;

    bool log_;
    double min_;
    double max_;
    double scale_;
    double offset_;
    double top_;
    double bottom_;
    // Decimal value window with its 2 % margins.
    double lo_ = 0;
    double hi_ = 0;
    double margin_ = 0;
};
