/*
 * Translates the fixed label texts of the sliders into numbers and matching time texts. Two
 * constant tables hold the values, and the four public functions share one exact-text search over
 * them. Nothing is parsed or calculated from a label, so a new slider step needs its own table
 * row.
 */
#include "vel_widgets/bubbles/slider_scales.h"

#include <array>

namespace Vel_widgets {
namespace slider_scales {

namespace {

struct frequency_label
{
    const char* label;
    qint64 hertz;
    const char* period; // UTF-8, with the micro sign
};

// The scale constants are 64-bit because the upper rows do not fit 32 bits: 200 * GHz is
// 200,000,000,000.
constexpr qint64 kHz = 1000;
constexpr qint64 MHz = 1000 * kHz;
constexpr qint64 GHz = 1000 * MHz;

// The period is written out by hand as the reciprocal of hertz, so both must be changed together:
// 50 MHz gives 1 / 50,000,000 s, or 20 ns. The 300 MHz period is rounded to 3.33 ns.
const std::array<frequency_label, 28> frequency_table{{
    {"200 GHz", 200 * GHz, "5 ps"},       {"100 GHz", 100 * GHz, "10 ps"},
    {"50 GHz", 50 * GHz, "20 ps"},        {"25 GHz", 25 * GHz, "40 ps"},
    {"10 GHz", 10 * GHz, "100 ps"},       {"5 GHz", 5 * GHz, "200 ps"},
    {"2.5 GHz", 2500 * MHz, "400 ps"},    {"1 GHz", GHz, "1 ns"},
    {"500 MHz", 500 * MHz, "2 ns"},       {"400 MHz", 400 * MHz, "2.5 ns"},
    {"300 MHz", 300 * MHz, "3.33 ns"},    {"200 MHz", 200 * MHz, "5 ns"},
    {"100 MHz", 100 * MHz, "10 ns"},      {"50 MHz", 50 * MHz, "20 ns"},
    {"25 MHz", 25 * MHz, "40 ns"},        {"20 MHz", 20 * MHz, "50 ns"},
    {"10 MHz", 10 * MHz, "100 ns"},       {"5 MHz", 5 * MHz, "200 ns"},
    {"2.5 MHz", 2500 * kHz, "400 ns"},    {"1 MHz", MHz, "1 \u00b5s"},
    {"500 kHz", 500 * kHz, "2 \u00b5s"},  {"250 kHz", 250 * kHz, "4 \u00b5s"},
    {"100 kHz", 100 * kHz, "10 \u00b5s"}, {"50 kHz", 50 * kHz, "20 \u00b5s"},
    {"25 kHz", 25 * kHz, "40 \u00b5s"},   {"10 kHz", 10 * kHz, "100 \u00b5s"},
    {"5 kHz", 5 * kHz, "200 \u00b5s"},    {"1.25 kHz", 1250, "800 \u00b5s"},
}};

struct sample_label
{
    const char* label;
    qint64 samples;
    const char* at_200_mhz; // empty: no entry
    const char* at_100_mhz;
};

// Decimal multiples, so "1G" is 1,000,000,000 samples and not a power of two.
constexpr qint64 M = 1000 * 1000;
constexpr qint64 G = 1000 * M;
constexpr qint64 T = 1000 * G;

// A duration is the sample count divided by the clock: 200M samples last 1s at 200 MHz and 2s at
// 100 MHz. The texts are stored, not computed, so a changed count needs both checked.
const std::array<sample_label, 21> sample_table{{
    {"2T", 2 * T, "10000s", ""},
    {"1T", T, "5000s", "10000s"},
    {"500G", 500 * G, "", "5000s"},
    {"400G", 400 * G, "2000s", ""},
    {"200G", 200 * G, "1000s", "2000s"},
    {"100G", 100 * G, "500s", "1000s"},
    {"50G", 50 * G, "", "500s"},
    {"40G", 40 * G, "200s", ""},
    {"20G", 20 * G, "100s", "200s"},
    {"10G", 10 * G, "50s", "100s"},
    {"5G", 5 * G, "", "50s"},
    {"4G", 4 * G, "20s", ""},
    {"2G", 2 * G, "10s", "20s"},
    {"1G", G, "5s", "10s"},
    {"500M", 500 * M, "", "5s"},
    {"400M", 400 * M, "2s", ""},
    {"200M", 200 * M, "1s", "2s"},
    {"100M", 100 * M, "500ms", "1s"},
    {"40M", 40 * M, "200ms", ""},
    {"20M", 20 * M, "100ms", ""},
    {"10M", 10 * M, "", "100ms"},
}};

// The entry of a table that bears the label; none for an unknown label.
template <typename Entry, std::size_t size>
const Entry* findLabel(const std::array<Entry, size>& table, const QString& label)
{
    for (const Entry& entry : table) {
        // The comparison is case-sensitive and includes the space: "20 MHz" is found, "20MHz" is
        // not. The pointer returned refers to a constant table and stays valid after the call.
        if (label == QLatin1String(entry.label))
            return &entry;
    }
    return nullptr;
}

} // namespace

qint64 frequencyOf(const QString& label)
{
    const frequency_label* entry = findLabel(frequency_table, label);
    return entry ? entry->hertz : 0;
}

QString periodOf(const QString& label)
{
    const frequency_label* entry = findLabel(frequency_table, label);
    // Decoded as UTF-8 because of the micro sign; reading it as Latin-1 would turn that sign into
    // two characters.
    return entry ? QString::fromUtf8(entry->period) : QString();
}

qint64 sampleCountOf(const QString& label)
{
    const sample_label* entry = findLabel(sample_table, label);
    return entry ? entry->samples : 0;
}

QString durationOf(const QString& label, bool fastClock)
{
    const sample_label* entry = findLabel(sample_table, label);
    if (!entry)
        return QString();
    // Reached only for a known label, yet the text can still be empty where the chosen clock has
    // no entry.
    return QString::fromLatin1(fastClock ? entry->at_200_mhz : entry->at_100_mhz);
}

} // namespace slider_scales
} // namespace Vel_widgets
