#include "vel_widgets/controls/vel_messagebox.h"

#include "vel_widgets/controls/vel_long_text_view.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QWindow>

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
    setWindowTitle(shownTitle(title));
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

QString Vel_messagebox::shownTitle(const QString& title)
{
    return shownName(title);
}

void Vel_messagebox::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        // Before the box first measures its contents: a title set since,
        // through QWidget, is bounded, and a long text leaves its label.
        const QString title = shownTitle(windowTitle());
        if (title != windowTitle()) {
            setWindowTitle(title);
        }
        applyInformativeFormat();
        for (QLabel* label : plainLabels()) {
            if (label->text().size() > long_text_units) {
                showInView(label);
            }
        }
    }
    QMessageBox::setVisible(visible);
}

void Vel_messagebox::showEvent(QShowEvent* event)
{
    applyInformativeFormat();
    keepTitleWidth();
    const bool placed = testAttribute(Qt::WA_Moved);
    // Sizes the box to its contents, then centres it.
    QMessageBox::showEvent(event);
    if (fitsScreen()) {
        return;
    }
    // Many short lines: the box grew past the screen.
    const QList<QLabel*> labels = plainLabels();
    for (QLabel* label : labels) {
        showInView(label);
    }
    if (labels.isEmpty()) {
        return;
    }
    // QMessageBox sizes itself again on a layout request; then the box is
    // centred again as it is now.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
    if (!placed) {
        adjustPosition(parentWidget());
    }
}

QList<QLabel*> Vel_messagebox::plainLabels() const
{
    QList<QLabel*> labels;
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto* label = findChild<QLabel*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
        if (label == nullptr || label->isHidden()) {
            continue;
        }
        const Qt::TextFormat format = label->textFormat();
        if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(label->text()))) {
            labels.append(label);
        }
    }
    return labels;
}

void Vel_messagebox::showInView(QLabel* label)
{
    if (layout() == nullptr) {
        return;
    }
    auto* view = new Vel_long_text_view(label->text(), this);
    view->setObjectName(QLatin1String(long_text_view_name));
    delete layout()->replaceWidget(label, view);
    label->hide();
    // Made while the box may show already, past the show of its children.
    if (isVisible()) {
        view->show();
    }
    // As wide as a message box's wrapped text, so that QMessageBox keeps
    // the box that wide; all views together take three fifths of the
    // screen's height at most, which leaves the buttons their room.
    const QRect area = availableArea();
    const int width = std::clamp(area.width() / 2 - 80, 160, 480);
    const QList<Vel_long_text_view*> views =
        findChildren<Vel_long_text_view*>(QLatin1String(long_text_view_name), Qt::FindDirectChildrenOnly);
    const int room = (area.height() - frameHeight()) * 3 / 5 / std::max(1, static_cast<int>(views.size()));
    for (Vel_long_text_view* each : views) {
        each->setFixedSize(width, std::clamp(each->estimatedHeight(width), fontMetrics().lineSpacing(),
                                             std::max(room, fontMetrics().lineSpacing())));
    }
}

QRect Vel_messagebox::availableArea() const
{
    const QScreen* shown = screen();
    return shown != nullptr ? shown->availableGeometry() : QRect();
}

int Vel_messagebox::frameHeight() const
{
    // Known once the window system framed the window; until then, a title
    // bar's height.
    const QWindow* window = windowHandle();
    const QMargins frame = window != nullptr ? window->frameMargins() : QMargins();
    return std::max(frame.top() + frame.bottom(),
                    style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
}

bool Vel_messagebox::fitsScreen() const
{
    const QRect area = availableArea();
    return area.isEmpty() || (width() <= area.width() && height() + frameHeight() <= area.height());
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
