#pragma once

// The header line of a channel's legend cell: what the device family's
// configuration says about that input or output (logic level, threshold,
// pull resistor, direction, industrial port).

#include <QFont>
#include <QString>
#include <QtGlobal>

namespace kt {
struct config;
}
namespace rm3 {
struct config;
}
namespace rm5 {
struct config_t;
}
namespace vt7g {
struct config;
}
namespace pa2 {
struct config;
}
namespace pe6 {
struct config_t;
}

struct channel_header
{
    enum layout_t { none, centred, input, output };
    layout_t layout = none;
    // centred: the text; input and output: the left-aligned text.
    QString left;
    // input and output: the right-aligned text, " IN" or " OUT" included.
    QString right;
    // KT open-drain output symbol: -1 none, 0 without pull resistor,
    // 1 pulled up, 2 pulled down.
    int diamond = -1;

    // "Th " and the threshold in engineering notation: "Th 1.650 V", "Th 800.0 mV".
    static QString threshold_text(quint16 millivolts);

    // The font, narrowed as little as needed, in which the left and right
    // texts both fit a header row width pixels wide with gap pixels between
    // them; the font itself when they already do. A row too narrow even at
    // half the width gets the narrowest try.
    static QFont font_fitting(const QFont& font, const QString& left, const QString& right, int width, int gap);

    static channel_header rm3x(const rm3::config& config, bool industrial_model, quint64 channel);
    static channel_header rm5x(const rm5::config_t& config, bool industrial_model, quint64 channel);
    static channel_header pa2(const pa2::config& config);
    static channel_header pe6(const pe6::config_t& config);
    static channel_header vt7g(const vt7g::config& config, quint64 channel, bool has_samples);
    // current: the configuration being edited (outputs); capture: the copy
    // the last capture took (inputs).
    static channel_header kt(const kt::config& current, const kt::config& capture, bool output,
                             quint64 channel, bool has_samples);
};
