#pragma once

#include "vel_widgets/controls/vel_press_log.h"
#include "vel_widgets/controls/vel_standardnew.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QPushButton>

namespace Vel_widgets {

// One selectable item of a tab strip. Its index is given by the owner (by
// convention its position in the strip) and reported in its signals. A
// click always ends checked; the strip unchecks the others.
class Vel_tab_item : public QPushButton, public Vel_standardnew
{
    Q_OBJECT

public:
    Vel_tab_item(QWidget* parent, int index, bool isNew);

    void setText(const QString& text);
    // Hierarchical action name; a press logs it with the index and "clicked".
    void setLogName(const QString& name);
    int itemIndex() const { return index; }

    static constexpr int badge_room = 30;

signals:
    void pressed_index(int index);
    void double_clicked_index(int index);

protected slots:
    void onPressed();
    void onDoubleClicked();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    // The badge goes, then the log line: first of every press.
    void pressFirst();

    // Before the item's own handling of pressed().
    Vel_press_log pressLog{*this, [this] { pressFirst(); }};
    int index;
    QString logName;
};

// An item that shows its text centred, the badge right after it.
class Vel_tab_item_textonly : public Vel_tab_item
{
    Q_OBJECT

public:
    Vel_tab_item_textonly(QWidget* parent, int index, const QString& text, bool isNew = false);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Height from the font, width at least the text (and the badge's room).
    void fitToText();
};

// A 60 x 40 item that shows only an icon.
class Vel_tab_item_icononly : public Vel_tab_item
{
    Q_OBJECT

public:
    Vel_tab_item_icononly(QWidget* parent, int index, const QIcon& icon, bool isNew = false);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// An item with its text right-aligned (one or more lines) and a small icon
// at its right end.
class Vel_tab_item_textandicon : public Vel_tab_item
{
    Q_OBJECT

public:
    Vel_tab_item_textandicon(QWidget* parent, int index, const Vel_icon_id& icon, const QString& text,
                             bool isNew = false);

protected:
    void paintEvent(QPaintEvent* e) override;
    void setIconId(Vel_icon_id id);
};

// A text-and-icon item whose icon tells whether a device is there: a filled
// circle or an empty one.
class Vel_tab_item_textandicon_device : public Vel_tab_item_textandicon
{
    Q_OBJECT

public:
    Vel_tab_item_textandicon_device(QWidget* parent, int index, bool state, const QString& text,
                                    bool isNew = false);

    void setDeviceState(bool state);
};

} // namespace Vel_widgets
