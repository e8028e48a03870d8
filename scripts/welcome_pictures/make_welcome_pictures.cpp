// Draws the five pictures of the waveform view's welcome page: abstract
// waveform and circuit motifs in the application's theme colours, on a dark
// ground that fades to white at the borders, so that they read under the
// page's light or dark veil and melt into the page around them.
//
// Not part of the build: scripts/welcome_pictures/make.sh compiles and runs
// it and writes the pictures into the signal area's resource folder.

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Positions in the drawing functions are partly fractions of this size and partly fixed pixel
// numbers, such as the cursor at x 620 or the levels 140 and 400 of the last picture, so a new
// size needs those numbers adapted too.
constexpr int picture_width = 960;
constexpr int picture_height = 540;

const QColor accent(0x30, 0x70, 0xa0);
const QColor accent_light(0x62, 0xa3, 0xdd);
const QColor orange(0xff, 0x66, 0x00);
const QColor yellow(0xf1, 0xd0, 0x76);
const QColor green(0x8f, 0xeb, 0x98);
const QColor purple(0xdb, 0x8c, 0xf9);

// The colour comes in by value, so the shared constants above keep their full opacity; a runs from
// 0 (invisible) to 255.
QColor alpha(QColor colour, int a)
{
    colour.setAlpha(a);
    return colour;
}

// Dark ground with a soft glow of the accent colour and a faint grid.
void ground(QPainter& p, QPointF glow)
{
    QLinearGradient base(0, 0, 0, picture_height);
    base.setColorAt(0, QColor(0x26, 0x2a, 0x30));
    base.setColorAt(1, QColor(0x14, 0x16, 0x1a));
    // A new QImage has undefined pixels, so this opaque fill of the whole area has to come before
    // anything translucent.
    p.fillRect(0, 0, picture_width, picture_height, base);
    // The glow reaches 576 pixels from its centre. Beyond that the last stop, with alpha 0,
    // continues and leaves the base as it is.
    QRadialGradient light(glow, picture_width * 0.6);
    light.setColorAt(0, alpha(accent, 110));
    light.setColorAt(1, alpha(accent, 0));
    p.fillRect(0, 0, picture_width, picture_height, light);
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    for (int x = 0; x <= picture_width; x += 40)
        p.drawLine(x, 0, x, picture_height);
    // 540 is no multiple of 40, so the last horizontal line lies at 520.
    for (int y = 0; y <= picture_height; y += 40)
        p.drawLine(0, y, picture_width, y);
}

// A logic trace: level changes at random places, drawn with a glow.
void logic_trace(QPainter& p, QRandomGenerator& rng, double top, double height, const QColor& colour,
                 int min_run, int max_run)
{
    QPainterPath path;
    bool high = rng.bounded(2) == 1;
    // The path starts left of the picture and runs on until x is at least 970, which keeps both
    // round line ends out of sight.
    double x = -10;
    path.moveTo(x, high ? top : top + height);
    while (x < picture_width + 10) {
        // bounded() excludes its limit, so 30 and 140 give runs of 30 to 139 pixels. max_run must
        // be greater than min_run; 40 and 41 give exactly 40 each time, a regular clock.
        x += min_run + rng.bounded(max_run - min_run);
        // Each round adds a level stretch and then a vertical edge at the same x, with y growing
        // downwards, so top is the high level.
        path.lineTo(x, high ? top : top + height);
        high = !high;
        path.lineTo(x, high ? top : top + height);
    }
    // drawPath also fills open paths, so a brush left over from earlier drawing would colour the
    // area under the trace.
    p.setBrush(Qt::NoBrush);
    // The glow is the same path stroked wide and translucent; it goes first so that the thin
    // opaque line stays crisp on top.
    p.setPen(QPen(alpha(colour, 60), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

// 1: rows of logic traces with a cursor line.
void traces(QPainter& p, QRandomGenerator& rng)
{
    ground(p, QPointF(picture_width * 0.3, picture_height * 0.2));
    const QColor colours[] = {accent_light, orange, green, yellow, purple, accent_light};
    // Six rows from y 50 to 490, one for each entry of colours; the row count and the array have
    // to change together.
    for (int row = 0; row < 6; ++row)
        logic_trace(p, rng, 50 + row * 80, 40, colours[row], 30, 140);
    p.setPen(QPen(alpha(Qt::white, 150), 2, Qt::DashLine));
    p.drawLine(620, 20, 620, picture_height - 20);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(Qt::white, 200));
    // The marker's tip at (620, 28) sits on the cursor line, so both share the x of 620.
    p.drawPolygon(QPolygonF({QPointF(608, 12), QPointF(632, 12), QPointF(620, 28)}));
}

// 2: a chip with its pins and the board traces leaving it.
void circuit(QPainter& p, QRandomGenerator& rng)
{
    ground(p, QPointF(picture_width * 0.5, picture_height * 0.5));
    const QRectF chip(picture_width / 2.0 - 120, picture_height / 2.0 - 90, 240, 180);
    const QColor colours[] = {accent_light, green, orange, yellow, purple};
    // Sides 0 to 3 are left, right, top and bottom; vertical tells that the wires leave upwards or
    // downwards.
    for (int side = 0; side < 4; ++side) {
        const bool vertical = side >= 2;
        // Eight pins over 240 pixels and six over 180 both give a spacing of 30.
        const int pins = vertical ? 8 : 6;
        for (int i = 0; i < pins; ++i) {
            // The half step centres the pins on their side: the first of six lies at 1/12 of 180,
            // 15 pixels from the corner.
            const double t = (i + 0.5) / pins;
            QPointF start;
            QPointF dir;
            if (side == 0) {
                start = QPointF(chip.left(), chip.top() + t * chip.height());
                dir = QPointF(-1, 0);
            } else if (side == 1) {
                start = QPointF(chip.right(), chip.top() + t * chip.height());
                dir = QPointF(1, 0);
            } else if (side == 2) {
                start = QPointF(chip.left() + t * chip.width(), chip.top());
                dir = QPointF(0, -1);
            } else {
                start = QPointF(chip.left() + t * chip.width(), chip.bottom());
                dir = QPointF(0, 1);
            }
            QPainterPath path(start);
            QPointF at = start + dir * (20 + rng.bounded(60));
            path.lineTo(at);
            // A 45-degree bend, then on to the border.
            const double bend = (rng.bounded(2) ? 1 : -1) * (20 + rng.bounded(50));
            const QPointF side_step = vertical ? QPointF(bend, 0) : QPointF(0, bend);
            // Going as far outwards as sideways makes the 45 degrees: on the left side a bend of
            // -30 moves the point by (-30, -30).
            at += side_step + dir * std::abs(bend);
            path.lineTo(at);
            // 600 pixels reach past the border from any side of the chip, so the wire's end is
            // never seen.
            path.lineTo(at + dir * 600);
            // The factor 3 starts the four sides at colours 0, 3, 1 and 4, and neighbouring pins
            // of a side always differ.
            const QColor colour = colours[(side * 3 + i) % 5];
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(alpha(colour, 55), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(path);
            p.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(path);
            p.setPen(QPen(colour, 2));
            // The dark fill hides the wire under the ring, which is why the dot is drawn after its
            // path.
            p.setBrush(QColor(0x20, 0x20, 0x20));
            p.drawEllipse(at, 6, 6);
        }
    }
    p.setPen(QPen(alpha(accent_light, 220), 3));
    QLinearGradient body(chip.topLeft(), chip.bottomRight());
    body.setColorAt(0, QColor(0x41, 0x41, 0x41));
    body.setColorAt(1, QColor(0x20, 0x20, 0x20));
    p.setBrush(body);
    // The chip is drawn after the wires so that its body covers their round starts on its edge.
    p.drawRoundedRect(chip, 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(accent_light, 160));
    p.drawEllipse(chip.topLeft() + QPointF(24, 24), 8, 8);
    // A small square wave on the chip.
    QPainterPath wave;
    wave.moveTo(chip.left() + 40, chip.center().y() + 20);
    for (int i = 0; i < 4; ++i) {
        // Each period is 40 wide, half high and half low; four of them leave a margin of 40 on
        // both sides of the 240 wide chip.
        const double x = chip.left() + 40 + i * 40;
        wave.lineTo(x, chip.center().y() - 20);
        wave.lineTo(x + 20, chip.center().y() - 20);
        wave.lineTo(x + 20, chip.center().y() + 20);
        wave.lineTo(x + 40, chip.center().y() + 20);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(orange, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(wave);
}

// 3: analog traces with their sample points.
void analog(QPainter& p, QRandomGenerator& rng)
{
    ground(p, QPointF(picture_width * 0.7, picture_height * 0.3));
    struct wave
    {
        // A positive decay shrinks the wave to the right (150 falls to about 47 at x 960), zero
        // keeps it even and a negative one lets it grow (60 rises to about 142).
        double amplitude, period, phase, decay, centre;
        QColor colour;
    };
    const wave waves[] = {
        {150, 260, 0.3, 0.0012, 270, accent_light},
        {90, 140, 1.7, 0.0, 270, green},
        {60, 90, 2.9, -0.0009, 270, orange},
    };
    for (const wave& w : waves) {
        QPainterPath path;
        for (int x = -5; x <= picture_width + 5; x += 3) {
            const double y =
                w.centre - w.amplitude * std::exp(-w.decay * x) * std::sin(2 * M_PI * x / w.period + w.phase);
            // This must match the loop's start value: without the moveTo the path would begin with
            // a line from the origin.
            if (x == -5)
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(alpha(w.colour, 60), 10, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
        p.setPen(QPen(w.colour, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
    }
    // Sample points along the first trace.
    const wave& w = waves[0];
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int x = 20; x < picture_width; x += 40) {
        // The same formula as for the curve above, with the first wave's values; both have to
        // change together or the dots leave the line.
        const double y =
            w.centre - w.amplitude * std::exp(-w.decay * x) * std::sin(2 * M_PI * x / w.period + w.phase);
        p.drawEllipse(QPointF(x, y), 4, 4);
    }
    // A few bright sparks of noise.
    for (int i = 0; i < 40; ++i) {
        p.setBrush(alpha(yellow, 40 + rng.bounded(120)));
        p.drawEllipse(QPointF(rng.bounded(picture_width), rng.bounded(picture_height)), 1.5, 1.5);
    }
}

// 4: bus values as chained hexagonal segments over a clock.
void bus(QPainter& p, QRandomGenerator& rng)
{
    ground(p, QPointF(picture_width * 0.2, picture_height * 0.8));
    logic_trace(p, rng, 60, 36, accent_light, 40, 41);
    const QColor colours[] = {orange, green, purple, yellow};
    for (int row = 0; row < 4; ++row) {
        // The rows start at 150, 245, 340 and 435, below the clock, and the last one ends at 491.
        const double top = 150 + row * 95;
        const double h = 56;
        double x = -30 + rng.bounded(40);
        // Starting at the row's number gives neighbouring rows different first colours, and the
        // cycle of four never repeats a colour in adjacent segments.
        int k = row;
        while (x < picture_width) {
            const double w = 80 + rng.bounded(4) * 40;
            QPainterPath segment;
            // The hexagon's left and right tips lie at half height, so after x += w the next
            // segment starts exactly on this one's right tip.
            segment.moveTo(x, top + h / 2);
            segment.lineTo(x + 12, top);
            segment.lineTo(x + w - 12, top);
            segment.lineTo(x + w, top + h / 2);
            segment.lineTo(x + w - 12, top + h);
            segment.lineTo(x + 12, top + h);
            segment.closeSubpath();
            const QColor colour = colours[k++ % 4];
            p.setPen(QPen(colour, 2.5));
            p.setBrush(alpha(colour, 70));
            p.drawPath(segment);
            // Value bars in place of digits.
            p.setPen(Qt::NoPen);
            p.setBrush(alpha(Qt::white, 150));
            // One to three bars: the third ends at x + 64, still inside the narrowest segment,
            // whose flat top ends at x + 68.
            const int bars = 1 + rng.bounded(3);
            for (int b = 0; b < bars; ++b)
                p.drawRoundedRect(QRectF(x + 22 + b * 16, top + h / 2 - 6, 10, 12), 3, 3);
            x += w;
        }
    }
}

// 5: the eye of many overlaid transitions.
void eye(QPainter& p, QRandomGenerator& rng)
{
    ground(p, QPointF(picture_width * 0.5, picture_height * 0.5));
    const double low = 400;
    const double high = 140;
    // The distance between crossings, which lie around x 160, 480 and 800; the fourth at 1120 is
    // outside and only carries the lines past the right border.
    const double unit = 320;
    p.setBrush(Qt::NoBrush);
    for (int trace = 0; trace < 70; ++trace) {
        // Up to 18 pixels sideways and 9 up or down, drawn once per trace: each trace is shifted
        // as a whole, and the overlay of 70 makes the eye's blurred rim.
        const double jitter = (rng.generateDouble() - 0.5) * 36;
        const double noise = (rng.generateDouble() - 0.5) * 18;
        // The test for 7 goes first, so trace 21 is orange although it is also a multiple of 3.
        const QColor colour = trace % 7 == 0 ? orange : (trace % 3 == 0 ? green : accent_light);
        p.setPen(QPen(alpha(colour, 70), 2));
        QPainterPath path;
        bool level = rng.bounded(2);
        double y0 = (level ? high : low) + noise;
        path.moveTo(-20, y0);
        for (int edge = 0; edge < 4; ++edge) {
            const double x = 160 + edge * unit + jitter;
            const bool next = rng.bounded(2);
            const double y1 = (next ? high : low) + noise;
            path.lineTo(x - 60, y0);
            // The control points share the height of their ends, so the curve leaves and arrives
            // level; with an unchanged level it is a straight line.
            path.cubicTo(x - 10, y0, x + 10, y1, x + 60, y1);
            y0 = y1;
            level = next;
        }
        path.lineTo(picture_width + 20, y0);
        p.drawPath(path);
    }
    // The mask of the open eye.
    p.setPen(QPen(alpha(yellow, 200), 3, Qt::DashLine));
    for (int i = 0; i < 3; ++i) {
        // Centres halfway between crossings, at 320, 640 and 960, so the right border cuts the
        // third mask in half. Its middle height of 270 lies halfway between the two levels.
        const double cx = 160 + unit / 2 + i * unit;
        QPolygonF mask({QPointF(cx - 90, 270), QPointF(cx - 40, 210), QPointF(cx + 40, 210),
                        QPointF(cx + 90, 270), QPointF(cx + 40, 330), QPointF(cx - 40, 330)});
        p.drawPolygon(mask);
    }
}

// Fades the borders to white: the page's veil turns white into the page's
// own background in either theme, so the picture has no hard edge.
void soft_edges(QPainter& p)
{
    const double fade_x = picture_width * 0.14;
    const double fade_y = picture_height * 0.18;
    // from lies on the border, where white is opaque, and to lies inside, where it has vanished.
    // In the corners two fades overlap and whiten further.
    auto fade = [&](QPointF from, QPointF to, QRectF area) {
        QLinearGradient gradient(from, to);
        // An eased fade: no visible band where it ends.
        for (int i = 0; i <= 8; ++i) {
            const double t = i / 8.0;
            // Falls from 1 to 0 with a flat slope at both ends: t = 0.5 gives 0.5, an alpha of
            // 127. The nine stops approximate the curve, as the gradient is linear between them.
            const double eased = (1 - t) * (1 - t) * (1 + 2 * t);
            gradient.setColorAt(t, QColor(255, 255, 255, static_cast<int>(255 * eased)));
        }
        p.fillRect(area, gradient);
    };
    fade(QPointF(0, 0), QPointF(fade_x, 0), QRectF(0, 0, fade_x, picture_height));
    fade(QPointF(picture_width, 0), QPointF(picture_width - fade_x, 0),
         QRectF(picture_width - fade_x, 0, fade_x, picture_height));
    fade(QPointF(0, 0), QPointF(0, fade_y), QRectF(0, 0, picture_width, fade_y));
    fade(QPointF(0, picture_height), QPointF(0, picture_height - fade_y),
         QRectF(0, picture_height - fade_y, picture_width, fade_y));
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before the application object exists, so the usage text needs no working display
    // platform. The exit code is 2 for wrong usage and 1 for a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    // The position decides both file number and seed: traces becomes picture 1 with seed 1001.
    // Reordering renames the files and changes their random shapes.
    const std::function<void(QPainter&, QRandomGenerator&)> pictures[] = {traces, circuit, analog, bus, eye};
    int number = 1;
    for (const auto& draw : pictures) {
        QImage image(picture_width, picture_height, QImage::Format_RGB32);
        // Each picture gets its own painter, so no pen or brush carries over from the one before.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // A fixed seed: the pictures come out the same on every run.
        QRandomGenerator rng(static_cast<quint32>(1000 + number));
        draw(painter, rng);
        // Has to follow the drawing, since the fade must cover the motifs as well as the ground.
        soft_edges(painter);
        painter.end();
        const QString name =
            QStringLiteral("%1/welcome_screen_%2.png").arg(QString::fromLocal8Bit(argv[1])).arg(number);
        // Saving does not create the folder, so a missing one ends here; pictures already written
        // stay.
        if (!image.save(name, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
        ++number;
    }
    return 0;
}
