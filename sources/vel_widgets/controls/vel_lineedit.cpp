/*
 * Styles a one-line text entry from the theme's colours and paints a focus frame over it.
 * Construction, a change of error state and a theme change all go through setError, which picks
 * one of two style sheet templates, fills in colour names and sets the result on the widget. The
 * colours are copied into that string, so a new theme shows only after updateColors runs.
 */
#include "vel_widgets/controls/vel_lineedit.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_focus_frame.h"
#include "vel_widgets/theme/vel_font.h"

#include <QPainter>

namespace Vel_widgets {

namespace {
// %1 background, %2 text, %3 disabled, %4 accent, %5 text on accent.
const char* const line_edit_style =
    "QLineEdit:enabled{background-color: %1;color: %2;border: 1px solid %3;border-radius: 4px;"
    "selection-background-color: %4;selection-color: %5;}"
    "QLineEdit:disabled{background-color: %3;color: %2;border: 1px solid %3;border-radius: 4px;}"
    "QMenu{background-color: %1;color: %2;border: 1px solid %3;}"
    "QMenu::item:selected{background-color: %4;color: %1;}"
    "QMenu::item:disabled{background-color: %1;color: %3;}";
// %1 background, %2 text, %3 disabled, %4 red, %5 accent.
const char* const line_edit_error_style =
    "QLineEdit:enabled{background-color: %1;color: %4;border: 1px solid %3;border-radius: 4px;"
    "selection-background-color: %5;selection-color: %4;}"
    "QLineEdit:disabled{background-color: %3;color: %2;border: 1px solid %3;border-radius: 4px;}"
    "QMenu{background-color: %1;color: %2;border: 1px solid %3;}"
    "QMenu::item:selected{background-color: %5;color: %1;}"
    "QMenu::item:disabled{background-color: %1;color: %3;}";
} // namespace

Vel_lineedit::Vel_lineedit(QWidget* parent, const QString& text) : QLineEdit(text, parent)
{
    // The field is false already; this call is for the style sheet, which nothing else here sets
    // at construction.
    setError(false);
    setFont(kitFont());
}

// The state shows only while the entry is enabled: both templates give a disabled one the same
// colours.
void Vel_lineedit::setError(bool error)
{
    // Kept so that updateColors can build the same state again; the parameter hides the field,
    // hence this->.
    this->error = error;
    const QString background = Vel_color::getColor(Vel_color::Role::Background).name();
    const QString text = Vel_color::getColor(Vel_color::Role::Text).name();
    const QString disabled = Vel_color::getColor(Vel_color::Role::Disabled).name();
    const QString accent = Vel_color::getColor(Vel_color::Role::Accent).name();
    if (error)
        setStyleSheet(
            QString::fromLatin1(line_edit_error_style)
                .arg(background, text, disabled, Vel_color::getColor(Vel_color::Role::Red).name(), accent));
    else
        setStyleSheet(QString::fromLatin1(line_edit_style)
                          .arg(background, text, disabled, accent,
                               Vel_color::getColor(Vel_color::Role::TextOnAccent).name()));
}

void Vel_lineedit::updateColors()
{
    setError(error);
}

void Vel_lineedit::paintEvent(QPaintEvent* e)
{
    // The base class paints first, so the frame lands on top and no two painters are open on the
    // widget at once.
    QLineEdit::paintEvent(e);
    // A focused field shows no more than its cursor: a Tab stop here shows
    // the kit's frame as well.
    QPainter painter(this);
    paintKeyboardFocus(painter, *this);
}

} // namespace Vel_widgets
