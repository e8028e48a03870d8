/*
 * Turns the typed search text into either a text search or a range of samples. context::of first
 * takes a snapshot of the sampling period, the sample count and the markers, and interpret works
 * from that snapshot alone. For a bracketed text, searchBoundOf reads each of the two parts as an
 * exact sample or a time, and searchSampleOf turns either into a sample number. A bracketed text
 * that cannot be read still counts as a range, the widest one, and not as a text search.
 */
#include "highlevel/mainwindow/splitterview/view_search_text.h"

#include "features/annotations/manager.h"
#include "features/trs/manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// One bound of a range: an exact sample, or a time still to be divided by
// the sampling period.
struct search_bound
{
    bool exact = false;
    qint64 sample = 0;
    double seconds = 0;
};

std::optional<search_bound> searchBoundOf(const QString& part, const ViewSearchText::context& ctx)
{
    const auto exact = [](qint64 sample) { return search_bound{true, sample, 0}; };
    if (part == QLatin1String("start"))
        return exact(0);
    if (part == QLatin1String("end"))
        return exact(ctx.available_samples);
    if (part == QLatin1String("T")) {
        // The last trigger marker of the list.
        std::optional<search_bound> found;
        for (const annotations::marker& m : ctx.markers) {
            if (m.type == annotations::marker_trigger)
                found = exact(m.sample);
        }
        // Empty without a trigger marker, which makes interpret keep the full range.
        return found;
    }
    static const QRegularExpression reference(QStringLiteral("^M([0-9]+)$"));
    const QRegularExpressionMatch match = reference.match(part);
    if (match.hasMatch()) {
        bool ok = false;
        // Digits that overflow 64 bits fail here, so they match no marker.
        const qint64 id = match.captured(1).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        for (const annotations::marker& m : ctx.markers) {
            if (m.id == id)
                return exact(m.sample);
        }
        return std::nullopt;
    }
    bool ok = false;
    const double seconds = part.toDouble(&ok); // C locale
    if (!ok || !std::isfinite(seconds))
        return std::nullopt;
    return search_bound{false, 0, seconds};
}

qint64 searchSampleOf(const search_bound& bound, double period_s)
{
    if (bound.exact)
        return bound.sample;
    // Rounds toward zero: with a period of 0.5 s, 1.75 s gives 3.5 and so sample 3, and -1.75 s
    // gives -3.
    const double samples = std::trunc(bound.seconds / period_s);
    // Just under 2^63 (about 9.22e18): converting a double beyond the qint64 range is undefined,
    // so such values are clamped first.
    constexpr double top = 9.2e18;
    if (samples >= top)
        return std::numeric_limits<qint64>::max();
    if (samples <= -top)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(samples);
}

} // namespace

ViewSearchText::context ViewSearchText::context::of(Workspace* workspace)
{
    context ctx;
    if (!workspace)
        return ctx;
    Workspace_device* device = workspace->get_device();
    ctx.period_s = device->get_trs_manager().get_sampling_period();
    ctx.available_samples = device->get_trs_manager().get_available_samples();
    // One copy taken under the list's lock: a marker removed meanwhile is
    // simply absent.
    ctx.markers = device->get_annotations().get_markers().get_markers();
    return ctx;
}

ViewSearchText::result ViewSearchText::interpret(const QString& text, const context& ctx)
{
    QString copy = text;
    copy.remove(QLatin1Char(' '));
    result out;
    if (copy.size() < 2 || !copy.startsWith(QLatin1Char('[')) || !copy.endsWith(QLatin1Char(']'))) {
        // The text as given, spaces included: the stripped copy serves only to recognise a range.
        out.text = text;
        return out;
    }
    out.is_range = true;
    out.range = qMakePair(qint64(0), no_bound);
    const QStringList parts = copy.mid(1, copy.size() - 2).split(QLatin1Char(';'), Qt::KeepEmptyParts);
    // Written as a negation so that a NaN period is refused as well as the zero of a context
    // without a workspace.
    if (parts.size() != 2 || !(ctx.period_s > 0))
        return out;
    const std::optional<search_bound> a = searchBoundOf(parts.at(0), ctx);
    const std::optional<search_bound> b = searchBoundOf(parts.at(1), ctx);
    if (!a || !b)
        return out;
    qint64 first = searchSampleOf(*a, ctx.period_s);
    qint64 last = searchSampleOf(*b, ctx.period_s);
    bool last_is_minus_one_second = !b->exact && b->seconds == -1.0;
    // The flag has to follow the bound that ends up last: "[-1;-5]" swaps, -1 s becomes the upper
    // bound and the range stays full, while "[5;-1]" ends at 5 s and is kept.
    if (first > last) {
        std::swap(first, last);
        last_is_minus_one_second = !a->exact && a->seconds == -1.0;
    }
    // An upper bound of exactly -1 s reads as no range.
    if (last_is_minus_one_second)
        return out;
    out.range = qMakePair(first, last);
    return out;
}
