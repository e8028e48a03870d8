#include "vel_widgets/controls/vel_messagebox.h"

#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_long_text_view.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/controls/vel_rich_text_view.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace Vel_widgets {

namespace {

// Whether a label's text in that format is plain and long enough for a view
// from the start.
bool isLongPlain(Qt::TextFormat format, const QString& text)
{
    const bool plain = format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text));
    return plain && text.size() > Vel_messagebox::long_text_units;
}

// The format a label shows its text in.
Qt::TextFormat shownFormat(const QLabel& label)
{
    if (label.textFormat() == Qt::AutoText) {
        return Qt::mightBeRichText(label.text()) ? Qt::RichText : Qt::PlainText;
    }
    return label.textFormat();
}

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

void Vel_messagebox::setText(const QString& text)
{
    // A long plain text goes into its view without the label measuring it
    // whole first.
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"), Qt::FindDirectChildrenOnly);
    if (isVisible() && label != nullptr && isLongPlain(label->textFormat(), text)) {
        label->hide();
    }
    {
        const QScopedValueRollback<bool> fitting(fitting_, true);
        QMessageBox::setText(text);
    }
    refit();
}

void Vel_messagebox::setInformativeText(const QString& text, Qt::TextFormat format)
{
    informative_format_ = format;
    {
        const QScopedValueRollback<bool> fitting(fitting_, true);
        QMessageBox::setInformativeText(text);
        applyInformativeFormat();
    }
    refit();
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
        fitTexts();
        styleDetailsButton();
    }
    QMessageBox::setVisible(visible);
}

void Vel_messagebox::showEvent(QShowEvent* event)
{
    applyInformativeFormat();
    keepTitleWidth();
    const bool placed = testAttribute(Qt::WA_Moved);
    {
        // Sizes the box to its contents, then centres it.
        const QScopedValueRollback<bool> fitting(fitting_, true);
        QMessageBox::showEvent(event);
    }
    if (fitScreen() && !placed) {
        adjustPosition(parentWidget());
    }
}

void Vel_messagebox::resizeEvent(QResizeEvent* event)
{
    QMessageBox::resizeEvent(event);
    if (!fitting_ && isVisible() && fitScreen()) {
        keepOnScreen();
    }
}

void Vel_messagebox::refit()
{
    if (!isVisible()) {
        return;
    }
    const QScopedValueRollback<bool> fitting(fitting_, true);
    fitTexts();
    resizeToContents();
    fitScreen();
    keepOnScreen();
}

void Vel_messagebox::resizeToContents()
{
    const QScopedValueRollback<bool> fitting(fitting_, true);
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
}

QList<QLabel*> Vel_messagebox::textLabels() const
{
    QList<QLabel*> labels;
    if (layout() == nullptr) {
        return labels;
    }
    for (QLabel* label : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString name = label->objectName();
        if (name != QLatin1String("qt_msgbox_label") && name != QLatin1String("qt_msgbox_informativelabel")) {
            continue;
        }
        // An informative label that an empty informative text let go is
        // neither in the layout nor in a view there.
        QWidget* view = viewOf(label);
        if (layout()->indexOf(label) >= 0 || (view != nullptr && layout()->indexOf(view) >= 0)) {
            labels.append(label);
        }
    }
    return labels;
}

QWidget* Vel_messagebox::viewOf(const QLabel* label) const
{
    for (const text_view& shown : views_) {
        if (shown.label == label && shown.view != nullptr) {
            return shown.view;
        }
    }
    return nullptr;
}

void Vel_messagebox::fitTexts()
{
    if (layout() == nullptr) {
        return;
    }
    const QList<QLabel*> labels = textLabels();
    for (auto shown = views_.begin(); shown != views_.end();) {
        QLabel* label = shown->label;
        const bool current = label != nullptr && labels.contains(label);
        if (shown->view != nullptr && current && label->text() == shown->text &&
            shownFormat(*label) == shown->format) {
            // QMessageBox lays itself out anew on a new informative or
            // detailed text, with the label in its place.
            if (layout()->indexOf(shown->view) < 0) {
                delete layout()->replaceWidget(label, shown->view);
            }
            ++shown;
            continue;
        }
        if (shown->view != nullptr) {
            if (current && layout()->indexOf(shown->view) >= 0) {
                delete layout()->replaceWidget(shown->view, label);
            }
            delete shown->view;
        }
        // Its new text shows in the label, unless it goes into a view of
        // its own at once.
        if (current && !isLongPlain(label->textFormat(), label->text())) {
            label->show();
        }
        shown = views_.erase(shown);
    }
    for (QLabel* label : labels) {
        if (viewOf(label) != nullptr) {
            continue;
        }
        if (isLongPlain(label->textFormat(), label->text())) {
            showInView(label);
        } else if (isVisible() && label->isHidden() &&
                   !label->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            // Made since the box showed: Qt shows it later; the box measures it now.
            label->show();
        }
    }
}

bool Vel_messagebox::fitScreen()
{
    // Many short lines, or a rich text: the box grew past the screen. The
    // tallest text goes into a view first; another one only if the box
    // still does not fit.
    bool moved = false;
    while (!fitsScreen()) {
        QLabel* tallest = nullptr;
        for (QLabel* label : textLabels()) {
            if (viewOf(label) == nullptr && !label->isHidden() && !label->text().isEmpty() &&
                (tallest == nullptr || label->height() > tallest->height())) {
                tallest = label;
            }
        }
        if (tallest == nullptr) {
            break;
        }
        showInView(tallest);
        resizeToContents();
        moved = true;
    }
    return moved;
}

void Vel_messagebox::showInView(QLabel* label)
{
    if (layout() == nullptr) {
        return;
    }
    text_view shown;
    shown.label = label;
    shown.text = label->text();
    shown.format = shownFormat(*label);
    if (shown.format == Qt::PlainText) {
        auto* view = new Vel_long_text_view(shown.text, this);
        shown.height_at = [view](int width) { return view->estimatedHeight(width); };
        shown.view = view;
    } else {
        auto* view = new Vel_rich_text_view(shown.text, shown.format, label->openExternalLinks(), this);
        shown.height_at = [view](int width) { return view->heightAt(width); };
        shown.view = view;
    }
    shown.view->setObjectName(QLatin1String(long_text_view_name));
    delete layout()->replaceWidget(label, shown.view);
    label->hide();
    // Made while the box may show already, past the show of its children.
    if (isVisible()) {
        shown.view->show();
    }
    views_.push_back(std::move(shown));
    sizeViews();
}

void Vel_messagebox::sizeViews()
{
    // As wide as a message box's wrapped text, so that QMessageBox keeps
    // the box that wide; all views together take three fifths of the
    // screen's height at most, which leaves the buttons their room.
    const QRect area = availableArea();
    const int width = std::clamp(area.width() / 2 - 80, 160, 480);
    const int line = fontMetrics().lineSpacing();
    const int room = (area.height() - frameHeight()) * 3 / 5 / std::max(1, static_cast<int>(views_.size()));
    for (const text_view& shown : views_) {
        if (shown.view != nullptr) {
            shown.view->setFixedSize(width, std::clamp(shown.height_at(width), line, std::max(room, line)));
        }
    }
}

void Vel_messagebox::keepOnScreen()
{
    const QRect area = availableArea();
    if (area.isEmpty()) {
        return;
    }
    // The frame as the window system has it, or a title bar above the box.
    QRect frame = frameGeometry();
    if (frame.height() <= height()) {
        frame.setTop(frame.top() - frameHeight());
    }
    const int dx = std::max(area.left() - frame.left(), std::min(0, area.right() - frame.right()));
    const int dy = std::max(area.top() - frame.top(), std::min(0, area.bottom() - frame.bottom()));
    if (dx != 0 || dy != 0) {
        move(pos() + QPoint(dx, dy));
    }
}

void Vel_messagebox::styleDetailsButton()
{
    // QMessageBox makes this button on the first detailed text: a push
    // button of its own class, known by the texts it shows.
    const QStringList labels{QCoreApplication::translate("QMessageBox", "Show Details..."),
                             QCoreApplication::translate("QMessageBox", "Hide Details...")};
    for (QAbstractButton* button : buttons()) {
        auto* details = qobject_cast<QPushButton*>(button);
        if (details != nullptr && details->metaObject() == &QPushButton::staticMetaObject &&
            labels.contains(details->text())) {
            giveKitLook(*details, Vel_icon_id::info_circle);
        }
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
