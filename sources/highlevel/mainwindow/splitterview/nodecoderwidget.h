#pragma once

// The page every data page shows while its workspace has no decoder: a
// note and a button that leads to the decoder wizard (the page holding it
// opens the wizard).

#include <QWidget>

class QLabel;

namespace Vel_widgets {
class Vel_button;
}

class NoDecoderWidget : public QWidget
{
    Q_OBJECT

public:
    explicit NoDecoderWidget(QWidget* parent);

    void updateColors();
    Vel_widgets::Vel_button* addButton() const { return button; }
    QLabel* textLabel() const { return label; }

public slots:
    void onServeurConnection(bool en);

signals:
    void addProtocoleClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setTexts();
    void applyIcon();

    QLabel* icon;
    QLabel* label;
    Vel_widgets::Vel_button* button;
};
