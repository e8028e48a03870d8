#include "vel_widgets/controls/vel_messagebox.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace Vel_widgets {

namespace {
// %1 background, %2 text, %3 disabled, %4 accent.
const char* const message_box_style = "QWidget{background-color: %1;border: none;color: %2;}"
                                      "QMenu{background-color: %1;color: %2;border: 1px solid %3;}"
                                      "QMenu::item:selected{background-color: %4;color: %1;}"
                                      "QMenu::item:disabled{background-color: %1;color: %3;}";
} // namespace

Vel_messagebox::Vel_messagebox(int type, const QString& title, const QString& text) : QMessageBox()
{
    setFont(kitFont());
    setStyleSheet(QString::fromLatin1(message_box_style)
                      .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
                           Vel_color::getColor(Vel_color::Role::Text).name(),
                           Vel_color::getColor(Vel_color::Role::Disabled).name(),
                           Vel_color::getColor(Vel_color::Role::Accent).name()));
    setWindowTitle(title);
    setTextFormat(Qt::PlainText);
    setText(text);
    // Drawn at the size shown, so it stays sharp on high-density screens too.
    setIconPixmap(Vel_icon_lib::pictureOfHeight(iconPath(type), icon_height, qApp->devicePixelRatio()));
}

void Vel_messagebox::setInformativeText(const QString& text, Qt::TextFormat format)
{
    informative_format_ = format;
    QMessageBox::setInformativeText(text);
    applyInformativeFormat();
}

void Vel_messagebox::showEvent(QShowEvent* event)
{
    applyInformativeFormat();
    keepTitleWidth();
    // Sizes the box to its contents, then centres it.
    QMessageBox::showEvent(event);
}

int Vel_messagebox::titleBarWidth() const
{
    const QFontMetrics metrics(font());
    // Each frame button is about as wide as the title bar is high.
    const int button =
        std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), metrics.height());
    return metrics.horizontalAdvance(windowTitle()) + 4 * button + 2 * metrics.averageCharWidth();
}

void Vel_messagebox::keepTitleWidth()
{
    // QMessageBox makes itself as narrow as its texts allow, whatever the
    // frame's title needs. The row of buttons spans the whole box: held at
    // the title bar's width, it widens the box before it is sized, and the
    // texts wrap less. A minimum width replaces the row's own minimum in
    // the layout, so it is never less than the buttons need side by side.
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("qt_msgbox_buttonbox"));
    if (buttons == nullptr || layout() == nullptr)
        return;
    const QMargins margins = layout()->contentsMargins();
    int wanted = titleBarWidth() - margins.left() - margins.right();
    if (const QScreen* shown = screen())
        wanted = std::min(wanted, shown->availableGeometry().width() / 2);
    buttons->setMinimumWidth(std::max(wanted, buttons->minimumSizeHint().width()));
}

void Vel_messagebox::applyInformativeFormat()
{
    // QMessageBox makes this label on the first informative text and gives it
    // no format of its own.
    if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(informative_format_);
}

QString Vel_messagebox::iconPath(int type)
{
    switch (type) {
    case Information:
        return QStringLiteral(":/icons/icon_info");
    case Warning:
        return QStringLiteral(":/icons/icon_warning");
    case Error:
        return QStringLiteral(":/icons/icon_error");
    case Question:
        return QStringLiteral(":/icons/icon_question");
    default:
        return QString();
    }
}

} // namespace Vel_widgets
