/*
 * Declares a bubble whose setters and getters speak in byte counts while the boxes hold list
 * entries. The setters touch only the controls; the workspace is written in apply().
 */
#pragma once

// The hex page's settings bubble: bytes per line, bytes skipped and the
// visible-item mark of the current workspace, written on Apply.

#include "vel_widgets/bubbles/vel_bubblebox.h"

class Workspace;

namespace Vel_widgets {
class Vel_button;
class Vel_checkbox;
class Vel_combobox;
} // namespace Vel_widgets

class QLabel;

class HexViewSettingBubble : public Vel_widgets::Vel_bubblebox
{
    Q_OBJECT

public:
    explicit HexViewSettingBubble(QWidget* parent);

    void workspaceChanged(Workspace* from, Workspace* to);
    void updateColors();

    Vel_widgets::Vel_combobox* bytesPerLineBox() const { return bytes_per_line_box; }
    Vel_widgets::Vel_combobox* skipBytesBox() const { return skip_box; }
    Vel_widgets::Vel_checkbox* markBox() const { return mark_box; }
    Vel_widgets::Vel_button* applyButton() const { return apply_button; }

public slots:
    void setBytesPerLines(qint8 bytesPerLine);
    void setSkipBytes(qint8 skipBytes);
    void onBytesPerLineIndexChanged(int index);
    qint8 getBytesPerLine();
    qint8 getSkipBytes();
    void apply();
    void onNewMarkChanged(QWidget* w);

signals:
    // Emitted after the new set is handed to the workspace, and not at all when none is bound.
    void onNewHexViewSettings();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setTexts();

    // Null until workspaceChanged delivers one; while it is null, apply() only hides the bubble.
    Workspace* workspace = nullptr;
    // Declared ahead of the controls because members are initialised in this order and the
    // controls take content as their parent.
    QWidget* content;
    QLabel* bytes_per_line_label;
    QLabel* skip_label;
    Vel_widgets::Vel_combobox* bytes_per_line_box;
    Vel_widgets::Vel_combobox* skip_box;
    Vel_widgets::Vel_checkbox* mark_box;
    Vel_widgets::Vel_button* apply_button;
};
