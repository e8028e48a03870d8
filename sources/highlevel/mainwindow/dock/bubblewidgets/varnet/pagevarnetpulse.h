#pragma once

// The trigger editor's page for a pulse on one channel: channel, polarity
// and optional minimum and maximum widths. Under each bound in use it shows
// the width the slot's trigger clock really achieves, or, for a width
// longer than the trigger engine counts, the longest it does; such a width
// and a minimum not below the maximum make the page invalid.

#include "features/varnet/vnt_step.h"

#include <QPointer>
#include <QWidget>

class ComboBoxChannels;
class QLabel;
class VelTimeEdit;
class Workspace;

namespace Vel_widgets {
class Vel_checkbox;
class Vel_combobox;
class Vel_infobox;
} // namespace Vel_widgets

class PageVarnetPulse : public QWidget
{
    Q_OBJECT

public:
    explicit PageVarnetPulse(QWidget* parent);

    bool isValid() const { return valid_; }
    // The trigger channel chosen; 255 without a selection.
    std::uint8_t channel() const;
    // One step with the chosen pulse and the achieved widths; fits the
    // slot's trigger clock on the way.
    vnt::step_t step();
    void themeChanged();

    ComboBoxChannels* channelBox() const { return channels_; }
    Vel_widgets::Vel_combobox* polarityBox() const { return polarity_; }
    Vel_widgets::Vel_checkbox* minBox() const { return minBox_; }
    Vel_widgets::Vel_checkbox* maxBox() const { return maxBox_; }
    VelTimeEdit* minEdit() const { return minEdit_; }
    VelTimeEdit* maxEdit() const { return maxEdit_; }
    Vel_widgets::Vel_infobox* minLabel() const { return minLabel_; }
    Vel_widgets::Vel_infobox* maxLabel() const { return maxLabel_; }

public slots:
    void initialize(Workspace* ws, int num_trig = 0);
    void onPulseWidthMinEdited(const QString& text);
    void onPulseWidthMaxEdited(const QString& text);
    void onMinChecked(bool checked);
    void onMaxChecked(bool checked);

signals:
    void report();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    // Re-checks the bounds, marking own when they clash and each one too
    // long, and refreshes the labels under them.
    void recompute(VelTimeEdit* own);

    // Guarded: a language change re-checks the bounds long after the
    // workspace the page was opened on may have gone.
    QPointer<Workspace> workspace_;
    int slot_ = 0;
    QLabel* title_;
    QLabel* channelLabel_;
    ComboBoxChannels* channels_;
    QLabel* polarityLabel_;
    Vel_widgets::Vel_combobox* polarity_;
    Vel_widgets::Vel_checkbox* minBox_;
    VelTimeEdit* minEdit_;
    Vel_widgets::Vel_infobox* minLabel_;
    Vel_widgets::Vel_checkbox* maxBox_;
    VelTimeEdit* maxEdit_;
    Vel_widgets::Vel_infobox* maxLabel_;
    bool valid_ = true;
};
