#pragma once

// The wiring picture of the trigger accessory: host, accessory and the
// analyser, labelled by its family.

#include "hw/device_identification.h"

#include <QWidget>

class SchemaKelvrix : public QWidget
{
    Q_OBJECT

public:
    explicit SchemaKelvrix(QWidget* parent);

    // Chooses the analyser label; families without one keep the label.
    void setDevice(hw::device_t type);
    QString analyserLabel() const { return label_; }

    static constexpr int picture_width = 620;
    static constexpr int picture_height = 250;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
};
