#pragma once

#include "vel_widgets/bubbles/vel_bubblebox.h"

namespace Vel_widgets {

// A bubble that shows one text on the accent colour, to the right of its anchor.
class Vel_bubbleinfo : public Vel_bubblebox
{
    Q_OBJECT

public:
    explicit Vel_bubbleinfo(QWidget* anchor);

    void setText(const QString& text);
    QString getText() const { return text; }
    QWidget* textAreaWidget() const { return textArea; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString text;
    QWidget* textArea;
};

} // namespace Vel_widgets
