#pragma once

#include <QComboBox>
#include <QIcon>

namespace Vel_widgets {

// The application's drop-down list: themed by style sheet, with its own
// arrow drawn from the icon library. Wheel turns scroll the parent instead
// of changing the selection.
class Vel_combobox : public QComboBox
{
    Q_OBJECT

public:
    explicit Vel_combobox(QWidget* parent);

    void updateColors();
    // Opens as a list of at most `rows` entries that scrolls: a long list
    // would otherwise run past the window.
    void setVisibleRows(int rows);

    // As wide as the widest entry, up to a name's room: an entry from
    // outside (a channel's label, a script's choice) widens no dialog past
    // the screen; a longer one shows cut.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void applyTheme();
    QSize bounded(QSize hint) const;
    void paintFrameAndEntry(QPaintEvent* e);

    QIcon arrowIcon;
    bool scrolledList = false;
};

} // namespace Vel_widgets
