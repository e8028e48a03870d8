#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <utility>
#include <vector>

// Judging the colour and weight of drawn text whatever font drew it.
// Antialiased glyphs blend the text colour into the background, and a thin
// font at a small size may not cover a single pixel whole: no exact pixel
// value can be counted on. Each pixel that differs from the background is
// taken as such a blend instead.
namespace text_ink {

namespace detail {

inline bool inside(const QImage& image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width() && y < image.height();
}

// Calls f with each pixel of the area that lies inside the image.
template <typename F>
void each_pixel(const QImage& image, const QRect& area, F&& f)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (inside(image, x, y))
                f(image.pixelColor(x, y));
        }
    }
}

// Pixels closer to the background than this in every channel are noise.
constexpr int faint = 8;

inline bool is_ink(const QColor& pixel, const QColor& background)
{
    return std::abs(pixel.red() - background.red()) > faint ||
           std::abs(pixel.green() - background.green()) > faint ||
           std::abs(pixel.blue() - background.blue()) > faint;
}

inline double distance(const QColor& a, const QColor& b)
{
    const double r = a.red() - b.red(), g = a.green() - b.green(), bl = a.blue() - b.blue();
    return std::sqrt(r * r + g * g + bl * bl);
}

// How far the pixel lies from the nearest blend of background and colour.
inline double off_blend(const QColor& pixel, const QColor& background, const QColor& colour)
{
    const double toward[3] = {double(colour.red() - background.red()),
                              double(colour.green() - background.green()),
                              double(colour.blue() - background.blue())};
    const double got[3] = {double(pixel.red() - background.red()), double(pixel.green() - background.green()),
                           double(pixel.blue() - background.blue())};
    const double length = toward[0] * toward[0] + toward[1] * toward[1] + toward[2] * toward[2];
    double share = 0;
    if (length > 0)
        share = std::clamp((got[0] * toward[0] + got[1] * toward[1] + got[2] * toward[2]) / length, 0.0, 1.0);
    double distance = 0;
    for (int c = 0; c < 3; ++c) {
        const double d = got[c] - share * toward[c];
        distance += d * d;
    }
    return std::sqrt(distance);
}

} // namespace detail

// How much ink the area holds: each pixel counts by how far it lies from the
// background (a pixel of full contrast counts 1). Bold text holds more of it
// than the same text in the regular weight, in any font.
inline double amount(const QImage& image, const QRect& area, const QColor& background)
{
    double sum = 0;
    detail::each_pixel(image, area, [&](const QColor& p) {
        const int most =
            std::max({std::abs(p.red() - background.red()), std::abs(p.green() - background.green()),
                      std::abs(p.blue() - background.blue())});
        sum += most / 255.0;
    });
    return sum;
}

// The pixel of the area farthest from the background: the text's own
// colour wherever a glyph covers a pixel whole. The background when the
// area holds nothing else.
inline QColor strongest(const QImage& image, const QRect& area, const QColor& background)
{
    QColor most = background;
    double farthest = 0;
    detail::each_pixel(image, area, [&](const QColor& p) {
        const double distance = detail::distance(p, background);
        if (distance > farthest) {
            farthest = distance;
            most = p;
        }
    });
    return most;
}

// The colour most of the area's pixels have: the ground a line of text lies
// on.
inline QColor ground(const QImage& image, const QRect& area)
{
    std::map<QRgb, int> counts;
    detail::each_pixel(image, area, [&](const QColor& p) { ++counts[p.rgb()]; });
    QRgb most = 0;
    int seen = 0;
    for (const auto& [rgb, count] : counts) {
        if (count > seen) {
            most = rgb;
            seen = count;
        }
    }
    return QColor(most);
}

// Which of the candidates the area's text was drawn in: the colour whose
// blends with the background lie nearest the area's ink, pixel by pixel.
// Where several explain it alike (a grey and a black on white both explain
// pale grey pixels), the one of least contrast: the text is taken for the
// darker only where pixels lie beyond the paler one. An invalid colour when
// the area holds nothing but the background.
inline QColor nearest(const QImage& image, const QRect& area, const QColor& background,
                      std::initializer_list<QColor> candidates)
{
    std::vector<QColor> ink;
    detail::each_pixel(image, area, [&](const QColor& p) {
        if (detail::is_ink(p, background))
            ink.push_back(p);
    });
    if (ink.empty())
        return QColor();
    std::vector<std::pair<double, QColor>> fits;
    double best = std::numeric_limits<double>::max();
    for (const QColor& candidate : candidates) {
        double distance = 0;
        for (const QColor& p : ink)
            distance += detail::off_blend(p, background, candidate);
        fits.emplace_back(distance, candidate);
        best = std::min(best, distance);
    }
    // Alike: within rounding, one unit a pixel.
    const double alike = best + static_cast<double>(ink.size());
    QColor chosen;
    double chosen_contrast = std::numeric_limits<double>::max();
    for (const auto& [distance, candidate] : fits) {
        const double contrast = detail::distance(background, candidate);
        if (distance <= alike && contrast < chosen_contrast) {
            chosen = candidate;
            chosen_contrast = contrast;
        }
    }
    return chosen;
}

} // namespace text_ink
