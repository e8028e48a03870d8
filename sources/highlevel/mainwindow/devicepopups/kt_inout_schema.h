#pragma once

// The painted schematic of one KT channel stage (input, generator or
// input/output, with its series and pull resistors) or of one differential
// pair. What is drawn is decided first as a plan, which the painter follows
// and tests read.

#include "hw/device_identification.h"
#include "hw/kt/kt_capabilities.h"
#include "hw/kt/kt_config.h"

#include <QColor>
#include <QRect>
#include <QStringList>
#include <QWidget>

class QPainter;

class KtInOutSchema : public QWidget
{
    Q_OBJECT

public:
    enum class stage_t { none, input, generator, input_output };

    struct plan_t
    {
        enum class shape_t { nothing, channel, pair };
        shape_t shape = shape_t::nothing;
        // The channel (0 to 3) or the pair (0 or 1) drawn.
        int index = -1;
        stage_t stage = stage_t::none;
        QString title;
        QColor stageColor;
        bool arrowToStage = false;
        bool arrowToConnector = false;
        // "270 Ohm" on the signal line.
        bool seriesResistor = false;
        bool pullUp = false;
        // "%1V" over the pull-up.
        QString pullUpLevel;
        QString lowerLabel;
        // Both terminating resistors of a pair.
        QString pairResistorLabel;
        QStringList connectors;
    };

    explicit KtInOutSchema(QWidget* parent);

    void setDevice(hw::model_t model, const kt::config& config);
    // 0 nothing, 1 to 4 channel CH1 to CH4, 5 pair CH1/CH2, 6 pair CH3/CH4.
    void setView(int view);
    void setConfig(const kt::config& config);

    int view() const { return view_; }
    // What a paint draws now, in the current theme.
    plan_t plan() const;
    // The connector colour of the current theme.
    static QColor connectorColor();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    plan_t channelPlan(int channel) const;
    plan_t pairPlan(int pair) const;
    void drawChannel(QPainter& painter, const plan_t& plan) const;
    void drawDiffPair(QPainter& painter, const plan_t& plan) const;

    hw::model_t model_{};
    kt::config config_;
    kt::capabilities caps_;
    int view_ = 0;
    QRect area_;
};
