// Draws the device pictures that the new-workspace dialog and the device
// information dialog show: one stylised analyser per picture base (a case
// in the family's colour with its probe header, probe leads and USB cable,
// and the model name on its front), each in two forms: "<base>.png" for a
// device that is present and "<base>_off.png", the same picture greyed, for
// a device that is absent or a demo.
//
// Not part of the build: scripts/device_pictures/make.sh compiles and runs it
// and writes the pictures into the devices library's resource folder.

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

constexpr int picture_width = 480;
constexpr int picture_height = 320;

// How one picture base looks.
struct model_look
{
    const char* base;    // file name without ".png"
    const char* label;   // printed on the front; empty for none
    QColor body;         // case colour
    int channels;        // probe pins, in rows of at most nine
    bool isolated;       // a stripe marks the isolated models
    double case_scale;   // larger families draw a larger case
};

const QColor lead_colours[] = {
    QColor(0x30, 0x30, 0x30), QColor(0x8b, 0x4a, 0x1f), QColor(0xd9, 0x32, 0x2b), QColor(0xf2, 0x8c, 0x1c),
    QColor(0xf2, 0xd2, 0x2e), QColor(0x3c, 0xa8, 0x4a), QColor(0x2f, 0x6f, 0xd6), QColor(0x8e, 0x4f, 0xc9),
    QColor(0x9a, 0x9a, 0x9a),
};

QColor shade(const QColor& c, int factor)
{
    return factor >= 100 ? c.lighter(factor) : c.darker(10000 / factor);
}

// A probe lead from a header pin down to a hook clip.
void lead(QPainter& p, QPointF from, QPointF to, const QColor& colour)
{
    QPainterPath wire(from);
    wire.cubicTo(from + QPointF(-30, 0), QPointF(to.x(), from.y() + 10), to);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(shade(colour, 60), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wire);
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wire);
    // The clip: a short body and a metal hook.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(to.x() - 5, to.y(), 10, 22), 3, 3);
    p.setBrush(QColor(0xc8, 0xc8, 0xc8));
    p.drawRect(QRectF(to.x() - 1.5, to.y() + 22, 3, 8));
}

void draw_device(QPainter& p, const model_look& look)
{
    p.setRenderHint(QPainter::Antialiasing);
    const double s = look.case_scale;
    const double w = 230 * s;
    const double h = 120 * s;
    const double depth = 34 * s;
    const QPointF origin(picture_width / 2.0 - w / 2.0 + 50, 60 - (s - 1) * 50);
    const QRectF front(origin.x(), origin.y() + depth, w, h);

    // Shadow under the case.
    QRadialGradient shadow(QPointF(front.center().x(), front.bottom() + 6), w * 0.7);
    shadow.setColorAt(0, QColor(0, 0, 0, 90));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(QPointF(front.center().x() + depth / 2, front.bottom() + 6), w * 0.7, 22 * s);

    // USB cable leaving on the right.
    QPainterPath cable(QPointF(front.right() + depth * 0.5, front.center().y()));
    cable.cubicTo(QPointF(front.right() + 70, front.center().y()), QPointF(picture_width - 60, front.bottom() + 30),
                  QPointF(picture_width + 10, front.bottom() + 20));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 9 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(cable);
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 5 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(cable);

    // Top and side faces.
    QPainterPath top;
    top.moveTo(front.topLeft());
    top.lineTo(front.topLeft() + QPointF(depth, -depth));
    top.lineTo(front.topRight() + QPointF(depth, -depth));
    top.lineTo(front.topRight());
    top.closeSubpath();
    QLinearGradient top_fill(front.topLeft(), front.topLeft() + QPointF(0, -depth));
    top_fill.setColorAt(0, shade(look.body, 125));
    top_fill.setColorAt(1, shade(look.body, 145));
    p.setPen(QPen(shade(look.body, 70), 1.5));
    p.setBrush(top_fill);
    p.drawPath(top);
    QPainterPath side;
    side.moveTo(front.topRight());
    side.lineTo(front.topRight() + QPointF(depth, -depth));
    side.lineTo(front.bottomRight() + QPointF(depth, -depth));
    side.lineTo(front.bottomRight());
    side.closeSubpath();
    p.setBrush(shade(look.body, 65));
    p.drawPath(side);

    // Front face.
    QLinearGradient front_fill(front.topLeft(), front.bottomLeft());
    front_fill.setColorAt(0, shade(look.body, 110));
    front_fill.setColorAt(1, shade(look.body, 85));
    p.setBrush(front_fill);
    p.drawRoundedRect(front, 6, 6);
    if (look.isolated) {
        const QRectF stripe(front.left(), front.bottom() - 22 * s, front.width(), 10 * s);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xf2, 0xc9, 0x4c));
        p.drawRect(stripe);
    }

    // Model name and the activity light.
    if (look.label[0] != '\0') {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(static_cast<int>(34 * s));
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, 235));
        p.drawText(front.adjusted(60 * s, 0, -14 * s, -20 * s), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromLatin1(look.label));
    }
    const QPointF light(front.right() - 20 * s, front.top() + 18 * s);
    QRadialGradient glow(light, 10 * s);
    glow.setColorAt(0, QColor(0x9d, 0xff, 0x8a));
    glow.setColorAt(1, QColor(0x2e, 0xb8, 0x3a, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(light, 10 * s, 10 * s);
    p.setBrush(QColor(0x4c, 0xe0, 0x4c));
    p.drawEllipse(light, 3.5 * s, 3.5 * s);

    // Probe header on the left of the front, one column per row of nine
    // pins, and the leads hanging from it.
    const int rows = (look.channels + 8) / 9;
    const int per_row = look.channels < 9 ? look.channels : 9;
    const double pitch = std::min(11.0 * s, (h - 20) / per_row);
    const QRectF header(front.left() + 10 * s, front.top() + 10 * s, rows * 14 * s + 6, per_row * pitch + 6);
    p.setBrush(QColor(0x1c, 0x1c, 0x1c));
    p.drawRoundedRect(header, 3, 3);
    int channel = 0;
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < per_row && channel < look.channels; ++i, ++channel) {
            const QPointF pin(header.left() + 3 + 14 * s * r + 7 * s, header.top() + 3 + pitch * i + pitch / 2);
            p.setBrush(QColor(0xd4, 0xaf, 0x37));
            p.setPen(Qt::NoPen);
            p.drawRect(QRectF(pin.x() - 2.5, pin.y() - 2.5, 5, 5));
            // The clips hang side by side left of the case, the first pin's
            // furthest out; a second column of pins gets no leads drawn.
            if (r == 0) {
                const double room = header.left() - 50;
                const double spread = per_row > 1 ? room / per_row : 0;
                const QPointF clip(30 + spread * i, picture_height - 44);
                lead(p, pin, clip, lead_colours[channel % 9]);
            }
        }
    }
}

// The absent device: grey, paler and partly see-through.
QImage greyed(const QImage& picture)
{
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            const int grey = 95 + qGray(c) * 100 / 255;
            line[x] = qRgba(grey, grey, grey, qAlpha(c) * 70 / 100);
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const model_look looks[] = {
        {"KT1", "KT1", QColor(0x2b, 0x8a, 0x86), 4, false, 0.85},
        {"KT2", "KT2", QColor(0x23, 0x7a, 0x9c), 4, false, 0.85},
        {"KT3", "KT3", QColor(0x2c, 0x62, 0xa8), 4, false, 0.85},
        {"KT4", "KT4", QColor(0x3b, 0x4e, 0xa6), 4, false, 0.85},
        {"PE6", "PE6", QColor(0x9c, 0x3a, 0x3a), 8, false, 0.95},
        {"RM3", "RM3", QColor(0x2f, 0x6d, 0x3f), 9, false, 1.0},
        {"RM3i", "RM3i", QColor(0x2f, 0x6d, 0x3f), 9, true, 1.0},
        {"RM5", "RM5", QColor(0x5a, 0x3f, 0x8c), 9, false, 1.0},
        {"RM5i", "RM5i", QColor(0x5a, 0x3f, 0x8c), 9, true, 1.0},
        {"VT7G", "VT7", QColor(0x3a, 0x3f, 0x47), 18, false, 1.1},
        {"rm", "", QColor(0x5d, 0x6b, 0x78), 4, false, 0.9},
    };
    for (const model_look& look : looks) {
        QImage picture(picture_width, picture_height, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            draw_device(p, look);
        }
        const QString base = folder + QLatin1Char('/') + QString::fromLatin1(look.base);
        if (!picture.save(base + QStringLiteral(".png")) || !greyed(picture).save(base + QStringLiteral("_off.png"))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(base));
            return 1;
        }
    }
    return 0;
}
