#pragma once

#include "vel_widgets/controls/vel_press_log.h"
#include "vel_widgets/controls/vel_standardnew.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QPushButton>

namespace Vel_widgets {

// The application's push button: rounded outline, icon at the left, text
// sized to fit, optional "new" badge, and a user-action log line per press.
class Vel_button : public QPushButton, public Vel_standardnew
{
    Q_OBJECT

public:
    Vel_button(QWidget* parent, const QString& text, bool isNew = false);
    Vel_button(QWidget* parent, const Vel_icon_id& icon, const QString& text, bool isNew = false);

    // Also sets the minimum width: text width + 45, or 35 for no text.
    void setText(const QString& text);
    void setIcon(const Vel_icon_id& icon);
    void updateColors();
    void setToolTipWhenElided(bool enabled);
    // Hierarchical action name such as "Aboutwindow/OK"; empty logs nothing.
    void setLogName(const QString& name);

    Vel_icon_id iconIdentifier() const { return iconId; }

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuildIcon();
    // The badge goes, then the log line: first of every press.
    void pressFirst();

    Vel_press_log pressLog{*this, [this] { pressFirst(); }};
    bool toolTipWhenElided = true;
    QString logName;
    Vel_icon_id iconId = Vel_icon_id::no_icon;
};

// The button's icon in the theme: ButtonText, Disabled, TextOnAccent twice.
QIcon buttonIcon(Vel_icon_id id);

// Gives a push button that Qt makes itself (a dialog's own) the size, font,
// icon and painting of the kit's buttons, in the theme's colours of each
// paint. Once is enough; again, it changes nothing.
void giveKitLook(QPushButton& button, Vel_icon_id icon);

} // namespace Vel_widgets
