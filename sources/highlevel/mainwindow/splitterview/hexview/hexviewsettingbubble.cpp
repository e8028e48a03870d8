/*
 * Edits the hex dump settings of the bound workspace in a pop-up and writes them back in apply().
 * Each showing reloads the controls from the workspace's HexViewSet, so edits left without Apply
 * are dropped at the next showing. The skip list depends on the bytes-per-line choice: a change
 * there refills it and returns it to 0, so bytes per line has to be set before bytes skipped. Once
 * the set is handed over, onNewHexViewSettings tells listeners to read it again.
 */
#include "highlevel/mainwindow/splitterview/hexview/hexviewsettingbubble.h"

#include "global/app_settings.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_views.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_single_new.h"
#include "vel_widgets/theme/vel_color.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

HexViewSettingBubble::HexViewSettingBubble(QWidget* parent)
    : Vel_widgets::Vel_bubblebox(parent, Vel_widgets::Vel_bubblebox::BelowAnchor), content(new QWidget(this)),
      bytes_per_line_label(new QLabel(content)), skip_label(new QLabel(content)),
      bytes_per_line_box(new Vel_widgets::Vel_combobox(content)),
      skip_box(new Vel_widgets::Vel_combobox(content)),
      mark_box(new Vel_widgets::Vel_checkbox(content, QString(), false)),
      apply_button(new Vel_widgets::Vel_button(content, Vel_widgets::Vel_icon_id::check, QString(), false))
{
    content->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(content);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(14);
    const auto row = [&](QLabel* label, QWidget* box) {
        auto* line = new QHBoxLayout();
        label->setFont(font);
        line->addWidget(label);
        line->addWidget(box, 1);
        layout->addLayout(line);
    };
    row(bytes_per_line_label, bytes_per_line_box);
    row(skip_label, skip_box);
    layout->addWidget(mark_box);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(apply_button);
    layout->addLayout(buttons);
    // The values run from large to small; setBytesPerLines relies on this to stop at the first
    // entry that is too small.
    for (int n : {32, 28, 24, 20, 16, 8, 4, 2})
        bytes_per_line_box->addItem(QString::number(n), n);
    // The box's signal is connected further down, so the skip list for entry 0, that is 0 to 32,
    // is filled by a direct call.
    onBytesPerLineIndexChanged(0);
    setTexts();
    updateColors();
    addWidget(content);
    connect(Vel_widgets::Vel_single_new::instance(), &Vel_widgets::Vel_single_new::newMarkChanged, this,
            &HexViewSettingBubble::onNewMarkChanged);
    connect(apply_button, &QPushButton::pressed, this, &HexViewSettingBubble::apply);
    connect(bytes_per_line_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &HexViewSettingBubble::onBytesPerLineIndexChanged);
}

void HexViewSettingBubble::workspaceChanged(Workspace* from, Workspace* to)
{
    Q_UNUSED(from)
    workspace = to;
}

void HexViewSettingBubble::updateColors()
{
    using Vel_widgets::Vel_color;
    setStyleSheet(QStringLiteral("background-color: %1;border: none;color: %2;")
                      .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name()));
    bytes_per_line_box->updateColors();
    skip_box->updateColors();
    apply_button->updateColors();
}

// For 12, which is not listed, the loop passes 32, 28, 24, 20 and 16, stops at 8 and selects 16.
// Above 32 it stops at once and entry 0 stays selected; zero or less runs through to the last
// entry, 2.
void HexViewSettingBubble::setBytesPerLines(qint8 bytesPerLine)
{
    // The entry equal to n, or the smallest one above it.
    int candidate = 0;
    for (int i = 0; i < bytes_per_line_box->count(); ++i) {
        if (bytes_per_line_box->itemData(i).toInt() < bytesPerLine)
            break;
        candidate = i;
    }
    // Selecting the current entry again emits no signal, so the refill is called directly, and the
    // blocker keeps a real change from refilling twice.
    const QSignalBlocker block(bytes_per_line_box);
    bytes_per_line_box->setCurrentIndex(candidate);
    onBytesPerLineIndexChanged(candidate);
}

// Index and value are equal in this list, so the number serves as the index. It is clamped: with 8
// bytes per line the list holds 0 to 8, and 10 selects 8.
void HexViewSettingBubble::setSkipBytes(qint8 skipBytes)
{
    if (skipBytes <= 0)
        skip_box->setCurrentIndex(0);
    else if (skipBytes < skip_box->count())
        skip_box->setCurrentIndex(skipBytes);
    else
        skip_box->setCurrentIndex(skip_box->count() - 1);
}

// Gives n + 1 entries, 0 to n inclusive. An index of -1 has no data, so n becomes 0 and a single
// entry remains.
void HexViewSettingBubble::onBytesPerLineIndexChanged(int index)
{
    skip_box->clear();
    const int n = bytes_per_line_box->itemData(index).toInt();
    for (int i = 0; i <= n; ++i)
        skip_box->addItem(QString::number(i));
    skip_box->setCurrentIndex(0);
}

qint8 HexViewSettingBubble::getBytesPerLine()
{
    return static_cast<qint8>(bytes_per_line_box->currentData().toInt());
}

qint8 HexViewSettingBubble::getSkipBytes()
{
    // An empty box reports index -1, which is returned as 0.
    return static_cast<qint8>(std::max(skip_box->currentIndex(), 0));
}

void HexViewSettingBubble::apply()
{
    if (workspace) {
        // Starting from the stored set keeps the scroll positions and search texts it also
        // carries.
        HexViewSet set = workspace->get_views()->get_hex_settings();
        set.bytes_per_line = getBytesPerLine();
        set.bytes_skipped = getSkipBytes();
        set.show_flag = mark_box->isChecked();
        Workspace_Views* views = workspace->get_views();
        // The lambda borrows the local set, so it may only run before this call returns.
        workspace->change_display([views, &set] { views->set_hex_settings(set); });
        emit onNewHexViewSettings();
    }
    hide();
}

void HexViewSettingBubble::onNewMarkChanged(QWidget* w)
{
    if (w == mark_box) {
        NewMark seen;
        seen.hexview_settings = false;
        AppSettings::global()->actualiseNewMark(seen);
    }
    if (!AppSettings::global()->getNewMarkSet().hexview_settings)
        mark_box->clearNewMark();
}

void HexViewSettingBubble::showEvent(QShowEvent* event)
{
    Vel_widgets::Vel_bubblebox::showEvent(event);
    if (!workspace) {
        hide();
        return;
    }
    // Bytes per line goes first because it resets the skip list. A stored 16 and 3 select entry 4,
    // fill the list with 0 to 16, then select index 3.
    const HexViewSet set = workspace->get_views()->get_hex_settings();
    setBytesPerLines(set.bytes_per_line);
    setSkipBytes(set.bytes_skipped);
    mark_box->setChecked(set.show_flag);
}

void HexViewSettingBubble::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        setTexts();
    Vel_widgets::Vel_bubblebox::changeEvent(event);
}

void HexViewSettingBubble::setTexts()
{
    // The texts go in before the width is measured, since sizeHint follows the text. Both labels
    // share one width so that the two boxes line up.
    bytes_per_line_label->setText(tr("Bytes per line :"));
    skip_label->setText(tr("Bytes skipped :"));
    // 100 px, or what the substituted font needs for the longer text.
    const int label_width =
        std::max({100, bytes_per_line_label->sizeHint().width(), skip_label->sizeHint().width()});
    bytes_per_line_label->setFixedWidth(label_width);
    skip_label->setFixedWidth(label_width);
    mark_box->setText(tr("Show mark for visibles item"));
    apply_button->setText(tr("Apply"));
    apply_button->setLogName(QStringLiteral("HVSetting/Apply"));
}
