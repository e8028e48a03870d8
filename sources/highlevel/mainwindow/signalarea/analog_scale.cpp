#include "highlevel/mainwindow/signalarea/analog_scale.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// A grid walk never takes more steps than this, whatever the zoom.
constexpr int analog_grid_limit = 20000;

} // namespace

AnalogScale::AnalogScale(bool log_scale, double min, double max, double scale, double offset, int top,
                         int bottom)
    : log_(log_scale), min_(min), max_(max), scale_(scale > 0 ? scale : 1.0), offset_(offset), top_(top),
      bottom_(bottom)
{
    lo_ = min_ + offset_;
    hi_ = lo_ + (max_ - min_) / scale_;
    margin_ = (hi_ - lo_) * 0.02;
}

double AnalogScale::grid_y(double v) const
{
    if (!log_) {
        return trace_y(v);
    }
    const double decades = (std::log10(max_) - std::log10(min_)) / scale_;
    if (!(decades > 0)) {
        return (top_ + bottom_) / 2;
    }
    return bottom_ + (std::log10(v) - (offset_ + std::log10(min_))) * (top_ - bottom_) / decades;
}

double AnalogScale::trace_y(double v) const
{
    if (log_) {
        const double low = std::log10(0.99 * min_);
        const double decades = (std::log10(1.01 * max_) - low) / scale_;
        if (!(decades > 0)) {
            return (top_ + bottom_) / 2;
        }
        return bottom_ + (v - (offset_ + low)) * (top_ - bottom_) / decades;
    }
    const double span = (hi_ + margin_) - (lo_ - margin_);
    if (!(span > 0)) {
        return static_cast<double>(static_cast<int>((top_ + bottom_) / 2));
    }
    return bottom_ - (v - (lo_ - margin_)) * (bottom_ - top_) / span;
}

int AnalogScale::pixel(double y)
{
    // Truncated toward zero; a value a rounding error short of a whole pixel
    // counts as that pixel.
    return static_cast<int>(y + (y >= 0 ? 1e-6 : -1e-6));
}

int AnalogScale::lines_wanted(int top, int bottom, int font_pixels)
{
    return std::max(1, std::min(std::abs(top - bottom) / (font_pixels + 5), 10));
}

AnalogScale::grid AnalogScale::grid_values(int n) const
{
    if (!(max_ - min_ > 0) || n < 1) {
        return {};
    }
    return log_ ? log_grid(n) : decimal_grid(n);
}

AnalogScale::grid AnalogScale::decimal_grid(int n) const
{
    const double low = lo_ - margin_;
    const double high = hi_ + margin_;
    const double r = (high - low) / n;
    const double e = r == 0 ? 0 : std::floor(std::log10(r));
    int k = static_cast<int>(r * std::pow(10.0, -e)) + 1;
    if (k >= 6) {
        k = 10;
    }
    const double step = k * std::pow(10.0, e);
    // The multiples of the step around the window (walking there from 0 one
    // step at a time would give the same values).
    std::deque<double> values{std::floor(low / step) * step};
    for (int i = 0; values.back() < high && i < analog_grid_limit; ++i) {
        values.push_back(values.back() + step);
    }
    for (int i = 0; values.front() > low && i < analog_grid_limit; ++i) {
        values.push_front(values.front() - step);
    }
    while (!values.empty() && pixel(grid_y(values.back())) < top_) {
        values.pop_back();
    }
    while (!values.empty() && pixel(grid_y(values.front())) > bottom_) {
        values.pop_front();
    }
    grid out;
    out.major.assign(values.begin(), values.end());
    return out;
}

AnalogScale::grid AnalogScale::log_grid(int n) const
{
    grid out;
    if (!(min_ > 0)) {
        return out;
    }
    const double r = (std::log10(max_ / min_) / scale_) / n;
    const double e = std::floor(std::log10(r));
    const double f = std::pow(10.0, e + 2);
    out.major.push_back(std::pow(10.0, std::floor(std::log10(min_))));
    // Values are added while the last one lies below the row's top line.
    auto under_top = [this](double v) { return grid_y(v) > top_ + 1e-6; };
    int steps = 0;
    while (under_top(out.major.back()) && steps < analog_grid_limit) {
        if (f > 1) {
            out.major.push_back(out.major.back() * f);
            ++steps;
            continue;
        }
        // Steps of f within the decade that starts at the last value, with
        // the minor tenths of a step between them.
        const double d = out.major.back();
        const int count = static_cast<int>(std::lround(9 / f));
        for (int j = 0; j <= count && steps < analog_grid_limit; ++j, ++steps) {
            const double k = 1 + j * f;
            if (j > 0) {
                out.major.push_back(d * k);
            }
            if (j < count) {
                for (int m = 1; m < 10; ++m) {
                    out.minor.push_back(d * (k + m * f / 10));
                }
            }
            if (!under_top(out.major.back())) {
                break;
            }
        }
    }
    return out;
}
