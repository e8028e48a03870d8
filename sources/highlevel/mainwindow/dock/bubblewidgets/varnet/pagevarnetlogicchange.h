#pragma once

// The trigger editor's page for any logic change: one check box per channel
// and "All channels"; the checked channels form a 64-bit mask (bit n for
// trigger channel n) and one step whose checked channels watch for a change.

#include "features/trs/ich.h"
#include "features/varnet/vnt_step.h"

#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class Workspace;

namespace Vel_widgets {
class Vel_checkbox;
}

class PageVarnetLogicChange : public QWidget
{
    Q_OBJECT

public:
    explicit PageVarnetLogicChange(QWidget* parent);

    quint64 mask() const;
    vnt::step_t step() const;
    void themeChanged();

    Vel_widgets::Vel_checkbox* allChannelsBox() const { return all_; }
    QList<Vel_widgets::Vel_checkbox*> channelBoxes() const { return boxes_; }

public slots:
    void initialize(Workspace* ws, int num_trig = 0);
    // The number of checked channel boxes ("All channels" not counted).
    qint64 howmanyChecked() const;
    void onAllChannelCheck();
    void onCheckAllActualise(bool checked);

signals:
    void report();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    bool counts(int box) const;

    QScrollArea* area_;
    QWidget* inner_;
    QLabel* title_;
    QVBoxLayout* boxLayout_;
    Vel_widgets::Vel_checkbox* all_;
    QList<Vel_widgets::Vel_checkbox*> boxes_;
    // The trigger channel of each box.
    QList<trs::ich> channels_;
};
