/*
 * Draws a small circuit diagram of a probe channel or a differential pair as it is configured. The
 * setters store model, configuration and view and request a repaint; they draw nothing themselves.
 * On each paint, plan() turns that state into a plan_t holding the shape, texts, colours and parts
 * to show, and drawChannel or drawDiffPair renders it relative to area_. Decisions about what
 * appears belong in the plan functions, and the draw functions hold the geometry.
 */
#include "highlevel/mainwindow/devicepopups/kt_inout_schema.h"

#include "vel_widgets/theme/vel_color.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <initializer_list>

namespace {

using Vel_widgets::Vel_color;

bool ktDarkTheme()
{
    return Vel_color::instance()->getTheme() == Vel_color::dark_theme;
}

QColor ktLineColor()
{
    return Vel_color::getColor(Vel_color::Role::Text);
}

// The triangle is filled with the painter's current brush, so callers set the brush to the wire's
// colour beforehand.
void ktArrow(QPainter& painter, QPoint tip, QPoint a, QPoint b)
{
    painter.drawPolygon(QPolygon({tip, a, b}));
}

// drawPath also fills with the current brush, closing the open line for that purpose, so the brush
// left on the painter affects how the zigzags look.
void ktPath(QPainter& painter, std::initializer_list<QPoint> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPoint& p : points) {
        if (first) {
            path.moveTo(p);
            first = false;
        } else {
            path.lineTo(p);
        }
    }
    painter.drawPath(path);
}

void ktDot(QPainter& painter, int x, int y)
{
    // x and y are the corner of the box, not the centre: a dot centred on a junction needs both
    // coordinates reduced by 5.
    painter.drawEllipse(QRect(x, y, 10, 10));
}

// A rounded rectangle with 25 % corners, as the schematic draws its blocks.
void ktBlock(QPainter& painter, const QRect& rect)
{
    painter.drawRoundedRect(rect, 25, 25, Qt::RelativeSize);
}

} // namespace

// Configuration and capabilities start from a default model, so plan() has valid data to read
// before setDevice is called.
KtInOutSchema::KtInOutSchema(QWidget* parent)
    : QWidget(parent), config_(hw::model_t{}), caps_(kt::caps_factory(hw::model_t{}))
{
    setFixedSize(370, 200);
}

void KtInOutSchema::setDevice(hw::model_t model, const kt::config& config)
{
    model_ = model;
    config_ = config;
    // The capabilities depend on the model alone, which is why setConfig leaves them as they are.
    caps_ = kt::caps_factory(model);
    update();
}

void KtInOutSchema::setView(int view)
{
    view_ = view;
    update();
}

void KtInOutSchema::setConfig(const kt::config& config)
{
    config_ = config;
    update();
}

QColor KtInOutSchema::connectorColor()
{
    return ktDarkTheme() ? QColor(220, 190, 120) : QColor(148, 118, 48);
}

KtInOutSchema::plan_t KtInOutSchema::plan() const
{
    // Views 1 to 4 are single channels and 5 and 6 are pairs, so view 3 is channel index 2 and
    // view 6 is pair index 1. Other values give an empty plan and a blank widget.
    if (view_ >= 1 && view_ <= 4) {
        return channelPlan(view_ - 1);
    }
    if (view_ == 5 || view_ == 6) {
        return pairPlan(view_ - 5);
    }
    return {};
}

KtInOutSchema::plan_t KtInOutSchema::channelPlan(int channel) const
{
    const auto c = static_cast<std::size_t>(channel);
    const int pair = channel < 2 ? 0 : 1;
    // A channel that belongs to an active pair shows the pair's diagram instead: with pair 1 on,
    // both channel index 2 and 3 lead there. The device must support the pair as well as have it
    // configured.
    if (config_.diff_pair[static_cast<std::size_t>(pair)] != 0 &&
        caps_.diff_pair_available[static_cast<std::size_t>(pair)]) {
        return pairPlan(pair);
    }
    const bool dark = ktDarkTheme();
    plan_t plan;
    plan.shape = plan_t::shape_t::channel;
    plan.index = channel;
    switch (config_.probe_mode[c]) {
    case 0:
        plan.stage = stage_t::input;
        plan.title = tr("HALVIN\nINPUT\nSTAGE");
        plan.stageColor = dark ? QColor(0, 102, 0) : QColor(72, 174, 72);
        break;
    case 1:
        plan.stage = stage_t::generator;
        plan.title = tr("HALVIN\nGENERATOR");
        plan.stageColor = dark ? QColor(153, 0, 0) : QColor(225, 72, 72);
        break;
    case 2:
        plan.stage = stage_t::input_output;
        plan.title = tr("HALVIN\nINPUT / OUTPUT\nSTAGE");
        plan.stageColor = QColor(255, 128, 0);
        break;
    default:
        // An unknown mode keeps the plan's default stage and empty title, and takes the line
        // colour so the wire can still be drawn.
        plan.stageColor = ktLineColor();
        break;
    }
    plan.arrowToStage = plan.stage == stage_t::input || plan.stage == stage_t::input_output;
    plan.arrowToConnector = plan.stage == stage_t::generator || plan.stage == stage_t::input_output;
    // The resistor appears wherever the stage can drive the connector; on kt1 it is shown for
    // inputs too.
    plan.seriesResistor = plan.arrowToConnector || model_ == hw::model_t::kt1;
    // Pull-up and pull-down exclude each other in the drawing: a set pull_down suppresses the
    // upper branch and shows up in the lower label instead.
    plan.pullUp = caps_.pull_resistors && config_.pull_enable[c] != 0 && config_.pull_down[c] == 0;
    if (plan.pullUp) {
        // The 'g' format drops trailing zeros, so 5.0 reads "5V" and 3.3 reads "3.3V".
        plan.pullUpLevel = QStringLiteral("%1V").arg(config_.target_voltage, 0, 'g');
    }
    // Without a high-impedance input the lower resistor has one fixed label, whatever pull_down
    // says.
    if (!caps_.high_impedance_input) {
        plan.lowerLabel = QStringLiteral("100kOhm");
    } else {
        plan.lowerLabel = config_.pull_down[c] != 0 ? QStringLiteral("10kOhm") : QStringLiteral("1MOhm");
    }
    plan.connectors = QStringList{tr("CH%1").arg(channel + 1)};
    return plan;
}

KtInOutSchema::plan_t KtInOutSchema::pairPlan(int pair) const
{
    const auto p = static_cast<std::size_t>(pair);
    // plan() comes here directly for views 5 and 6, so the availability and configuration checks
    // of channelPlan are needed again. The range tests stand first because the later terms use p
    // as an index.
    if (pair < 0 || pair > 1 || !caps_.diff_pair_available[p] || config_.diff_pair[p] == 0) {
        return {};
    }
    plan_t plan;
    plan.shape = plan_t::shape_t::pair;
    plan.index = pair;
    plan.title = tr("HALVIN\nSAMPLING");
    plan.stageColor = ktLineColor();
    plan.arrowToStage = true;
    // The setting of the pair's first channel labels both resistors: pair 1 reads pull_down[2],
    // and its connectors are CH3 and CH4.
    plan.pairResistorLabel =
        config_.pull_down[2 * p] != 0 ? QStringLiteral("10kOhm") : QStringLiteral("1MOhm");
    plan.connectors = QStringList{tr("CH%1").arg(2 * pair + 1), tr("CH%1").arg(2 * pair + 2)};
    return plan;
}

void KtInOutSchema::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    area_ = QRect(0, 0, 370, 200);
    // The drawing keeps its 370 by 200 size and is only centred, so the fixed offsets in the draw
    // functions hold for any widget size.
    area_.moveCenter(rect().center());
    update();
}

void KtInOutSchema::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Built anew for each paint, so a changed theme colour is picked up at the next repaint
    // without being stored.
    const plan_t drawn = plan();
    if (drawn.shape == plan_t::shape_t::channel) {
        drawChannel(painter, drawn);
    } else if (drawn.shape == plan_t::shape_t::pair) {
        drawDiffPair(painter, drawn);
    }
}

void KtInOutSchema::drawChannel(QPainter& painter, const plan_t& plan) const
{
    const int x0 = area_.left();
    const int x1 = area_.right();
    const int ym = (area_.top() + area_.bottom()) / 2;
    const QColor line = ktLineColor();
    const QPen linePen(line, 2);

    // The stage block and the connector.
    painter.setPen(linePen);
    painter.setBrush(Qt::NoBrush);
    const QRect stage(x0 + 10, ym - 50, 100, 100);
    ktBlock(painter, stage);
    painter.drawText(stage, Qt::AlignCenter, plan.title);
    painter.setBrush(connectorColor());
    const QRect connector(x1 - 60, ym - 15, 50, 30);
    ktBlock(painter, connector);
    painter.drawText(connector, Qt::AlignCenter, plan.connectors.value(0));

    // The signal path in the stage colour.
    painter.setPen(QPen(plan.stageColor, 2));
    // Pen and brush both take the stage colour, since the arrowheads are filled while the wire is
    // only stroked.
    painter.setBrush(plan.stageColor);
    if (plan.arrowToStage) {
        ktArrow(painter, {x0 + 110, ym}, {x0 + 120, ym + 4}, {x0 + 120, ym - 4});
    }
    if (plan.arrowToConnector) {
        ktArrow(painter, {x1 - 60, ym}, {x1 - 70, ym + 4}, {x1 - 70, ym - 4});
    }
    const QPoint a(x0 + 110, ym);
    const QPoint b(x1 - 60, ym);
    if (plan.seriesResistor) {
        ktPath(painter, {a,
                         {x0 + 212, ym},
                         {x0 + 214, ym + 5},
                         {x0 + 218, ym - 5},
                         {x0 + 222, ym + 5},
                         {x0 + 226, ym - 5},
                         {x0 + 230, ym + 5},
                         {x0 + 234, ym - 5},
                         {x0 + 238, ym + 5},
                         {x0 + 242, ym - 5},
                         {x0 + 244, ym},
                         b});
        // A thinner pen in the line colour for the label; the width of 2 is set again before the
        // branches are drawn.
        painter.setPen(QPen(line));
        painter.drawText(QRect(x0 + 210, ym - 20, 100, 20), 0, QStringLiteral("270 Ohm"));
    } else {
        painter.drawLine(a, b);
    }

    // The pull-up and the lower resistor hang on the junction J.
    const int jx = x0 + 170;
    painter.setPen(linePen);
    painter.setBrush(line);
    if (plan.pullUp) {
        ktDot(painter, x0 + 165, ym - 5);
        ktPath(painter, {{jx, ym},
                         {jx, ym - 32},
                         {jx - 5, ym - 34},
                         {jx + 5, ym - 38},
                         {jx - 5, ym - 42},
                         {jx + 5, ym - 46},
                         {jx - 5, ym - 50},
                         {jx + 5, ym - 54},
                         {jx - 5, ym - 58},
                         {jx + 5, ym - 62},
                         {jx, ym - 64},
                         {jx, ym - 80}});
        ktArrow(painter, {jx, ym - 80}, {jx - 4, ym - 70}, {jx + 4, ym - 70});
        painter.setBrush(Qt::NoBrush);
        painter.drawText(QRect(jx - 50, ym - 100, 100, 20), Qt::AlignCenter, plan.pullUpLevel);
        painter.drawText(QRect(jx + 10, ym - 64, 100, 20), 0, QStringLiteral("10kOhm"));
        // Restores the fill that the lower branch needs for its dot and arrowhead.
        painter.setBrush(line);
    }
    // Drawn again outside the pull-up branch, because the lower resistor is present in every
    // channel diagram and needs its junction mark.
    ktDot(painter, x0 + 165, ym - 5);
    ktPath(painter, {{jx, ym},
                     {jx, ym + 32},
                     {jx + 5, ym + 34},
                     {jx - 5, ym + 38},
                     {jx + 5, ym + 42},
                     {jx - 5, ym + 46},
                     {jx + 5, ym + 50},
                     {jx - 5, ym + 54},
                     {jx + 5, ym + 58},
                     {jx - 5, ym + 62},
                     {jx, ym + 64},
                     {jx, ym + 90}});
    ktArrow(painter, {jx, ym + 90}, {jx - 4, ym + 80}, {jx + 4, ym + 80});
    painter.drawText(QRect(jx + 10, ym + 34, 100, 20), 0, plan.lowerLabel);
}

void KtInOutSchema::drawDiffPair(QPainter& painter, const plan_t& plan) const
{
    const int x0 = area_.left();
    const int xc = (area_.left() + area_.right()) / 2;
    const int ym = (area_.top() + area_.bottom()) / 2;
    const QColor line = ktLineColor();
    painter.setPen(QPen(line, 2));
    painter.setBrush(Qt::NoBrush);
    const QRect sampling(x0 + 10, ym - 50, 100, 100);
    ktBlock(painter, sampling);
    painter.drawText(sampling, Qt::AlignCenter, plan.title);
    painter.drawPolygon(QPolygon({{xc - 35, ym}, {xc, ym - 40}, {xc, ym + 40}}));

    painter.setBrush(line);
    painter.drawLine(x0 + 110, ym, xc - 35, ym);
    ktArrow(painter, {x0 + 110, ym}, {x0 + 120, ym + 4}, {x0 + 120, ym - 4});
    // Two crossing strokes form the plus sign at the upper input; the single stroke drawn later at
    // ym + 15 is the minus, so the pair's first channel is the positive side.
    painter.drawLine(xc - 13, ym - 15, xc - 7, ym - 15);
    painter.drawLine(xc - 10, ym - 18, xc - 10, ym - 12);
    painter.drawLine(xc, ym - 15, xc + 60, ym - 15);
    ktArrow(painter, {xc, ym - 15}, {xc + 10, ym - 11}, {xc + 10, ym - 19});
    // Its centre is (xc + 20, ym - 15), where the left resistor branches off. That branch later
    // crosses the lower wire at ym + 15 without a dot, which marks the crossing as unconnected.
    ktDot(painter, xc + 15, ym - 20);

    const QString label = plan.pairResistorLabel;
    // The left label is placed by its measured width, so it ends 11 pixels before the resistor's
    // axis however long the text is and does not run into the zigzag.
    const int labelWidth = painter.fontMetrics().horizontalAdvance(label);
    const int px = xc + 20;
    ktPath(painter, {{px, ym - 15},
                     {px, ym + 35},
                     {px + 5, ym + 37},
                     {px - 5, ym + 41},
                     {px + 5, ym + 45},
                     {px - 5, ym + 49},
                     {px + 5, ym + 53},
                     {px - 5, ym + 57},
                     {px + 5, ym + 61},
                     {px - 5, ym + 65},
                     {px, ym + 67},
                     {px, ym + 77}});
    painter.drawText(QRect(px - 11 - labelWidth, ym + 45, labelWidth, 30), Qt::AlignCenter, label);

    painter.drawLine(xc - 13, ym + 15, xc - 7, ym + 15);
    painter.drawLine(xc, ym + 15, xc + 60, ym + 15);
    ktArrow(painter, {xc, ym + 15}, {xc + 10, ym + 19}, {xc + 10, ym + 11});
    // Centred on (xc + 45, ym + 15), the point where the right resistor leaves the lower wire.
    ktDot(painter, xc + 40, ym + 10);
    const int qx = xc + 45;
    ktPath(painter, {{qx, ym + 15},
                     {qx, ym + 35},
                     {qx + 5, ym + 37},
                     {qx - 5, ym + 41},
                     {qx + 5, ym + 45},
                     {qx - 5, ym + 49},
                     {qx + 5, ym + 53},
                     {qx - 5, ym + 57},
                     {qx + 5, ym + 61},
                     {qx - 5, ym + 65},
                     {qx, ym + 67},
                     {qx, ym + 77}});
    painter.drawText(QRect(qx + 10, ym + 45, labelWidth, 30), Qt::AlignCenter, label);

    // Both resistors end on this bar, and a single arrow leads down from its middle. The integer
    // division rounds down: with px at 204 and qx at 229, gx is 216.
    painter.drawLine(px, ym + 77, qx, ym + 77);
    const int gx = (px + qx) / 2;
    painter.drawLine(gx, ym + 77, gx, ym + 97);
    ktArrow(painter, {gx, ym + 97}, {gx - 4, ym + 87}, {gx + 4, ym + 87});

    // Set after the last arrow, because the arrows and dots above rely on the line-coloured brush.
    painter.setBrush(connectorColor());
    const QRect first(xc + 60, ym - 25, 100, 20);
    const QRect second(xc + 60, ym + 5, 100, 20);
    painter.drawRect(first);
    painter.drawRect(second);
    painter.drawText(first, Qt::AlignCenter, plan.connectors.value(0));
    painter.drawText(second, Qt::AlignCenter, plan.connectors.value(1));
}
