#pragma once

// The themed check box of a delay step's time bounds: a square-o box,
// check-square-o when checked, sized to its text.

#include <QCheckBox>

class varnet_checkbox : public QCheckBox
{
    Q_OBJECT

public:
    varnet_checkbox(QWidget* parent, const QString& text);

    // Also sets the minimum width to the text's width + 45.
    void setText(const QString& text);

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int textWidth() const;
    void fitToText();
};
