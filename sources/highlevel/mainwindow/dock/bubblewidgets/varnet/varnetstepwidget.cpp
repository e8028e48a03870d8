/*
 * Draws one column and turns clicks, menu choices and time edits into model changes or signals.
 * Painting drives the rest: paintEvent first fits the geometry to the current role, then
 * recomputes the hover state from the cursor, then draws, so most handlers only need to call
 * update(). Cell clicks and time bounds are written straight to the model, while adding, inserting
 * and deleting steps are emitted as signals for the owner to carry out. refreshUIafter is the way
 * back, loading the model's bounds into the editors.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepwidget.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_checkbox.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_page_style.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_resources.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetstepsdata.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/custom/veltimeedit.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QCursor>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

using Vel_widgets::Vel_color;

// The symbol of a channel's event code; none for "don't care" and pulses.
QString event_symbol(std::uint8_t code)
{
    switch (code) {
    case vnt::cond::high:
        return QStringLiteral(":/icons/trig_step_hi");
    case vnt::cond::low:
        return QStringLiteral(":/icons/trig_step_lo");
    case vnt::cond::any_change:
        return QStringLiteral(":/icons/trig_step_time");
    case vnt::cond::rising:
        return QStringLiteral(":/icons/trig_rising");
    case vnt::cond::falling:
        return QStringLiteral(":/icons/trig_falling");
    default:
        return {};
    }
}

QString column_style_sheet()
{
    // The step menu is created as a child of the column and so inherits this sheet. %1 is used
    // twice over: as the normal background and as the text colour of a selected item.
    return QStringLiteral("QMenu{background-color: %1;color: %2;border: 1px solid %3;}"
                          "QMenu::item:selected{background-color: %4;color: %1;}"
                          "QMenu::item:disabled{background-color: %1;color: %3;}")
        .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name(), Vel_color::getColor(3).name(),
             Vel_color::getColor(2).name());
}

} // namespace

const QColor VarnetStepWidget::frame_grey(197, 197, 197);
const QColor VarnetStepWidget::body_white(255, 255, 255);
const QColor VarnetStepWidget::plus_hover(64, 64, 64);
const QColor VarnetStepWidget::invalid_red(255, 102, 102);

VarnetStepWidget::VarnetStepWidget(QWidget* parent, VarnetStepsData* data, int index)
    : QWidget(parent), label_(new QLabel(this)), minCheck_(new varnet_checkbox(this, QString())),
      maxCheck_(new varnet_checkbox(this, QString())), minEdit_(new VelTimeEdit(this)),
      maxEdit_(new VelTimeEdit(this)), data_(data), index_(index)
{
    varnet::register_resources();
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(event_width);
    setFixedHeight(heightFor(channelRows()));
    setMouseTracking(true);
    initUI();
    retranslateUi();
    // Has to follow initUI, which hides all child widgets; this call shows the editors again if
    // the index already holds a delay step.
    refreshGeometry();
}

VarnetStepWidget::~VarnetStepWidget()
{
    // An open step menu goes first, while its end can still reach this column.
    if (menu_) {
        // Cuts the link from the menu's destroyed signal to update(), so that deleting the menu
        // does not call back into a column that is itself being destroyed.
        menu_->disconnect(this);
        delete menu_;
    }
}

void VarnetStepWidget::initUI()
{
    setStyleSheet(column_style_sheet());
    label_->setFont(QFont(QStringLiteral("Segoe UI")));
    // Two lines fit between the time symbol and the first bound.
    label_->setWordWrap(true);
    label_->setFixedHeight(34);
    setLabelStyle(Vel_color::getColor(0));
    for (QWidget* child : std::initializer_list<QWidget*>{label_, minCheck_, maxCheck_, minEdit_, maxEdit_}) {
        child->hide();
    }
    hover_ = 0;
    hoverChannel_ = 255;
    // Qt emits clicked for user actions and not for setChecked(), so refreshUIafter can load the
    // check boxes without writing the values back to the model.
    connect(minCheck_, &QAbstractButton::clicked, this, &VarnetStepWidget::onCheckMinClicked);
    connect(maxCheck_, &QAbstractButton::clicked, this, &VarnetStepWidget::onCheckMaxClicked);
    connect(minEdit_, &QLineEdit::textEdited, this, &VarnetStepWidget::onEditMinEdited);
    connect(maxEdit_, &QLineEdit::textEdited, this, &VarnetStepWidget::onEditMaxEdited);
}

void VarnetStepWidget::retranslateUi()
{
    label_->setText(tr("Time constraints:"));
    minCheck_->setText(tr("T min"));
    maxCheck_->setText(tr("T max"));
    minEdit_->setPlaceholderText(tr("T min"));
    maxEdit_->setPlaceholderText(tr("T max"));
}

void VarnetStepWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
    }
    QWidget::changeEvent(event);
}

void VarnetStepWidget::setLabelStyle(const QColor& background)
{
    const QString style =
        QStringLiteral("background: %1; color: %2;").arg(background.name(), Vel_color::getColor(1).name());
    // paintEvent calls this each time it draws a step, and setting a style sheet makes the label
    // restyle and repaint. Comparing with the last string keeps one paint from triggering the
    // next.
    if (style != labelStyle_) {
        labelStyle_ = style;
        label_->setStyleSheet(style);
    }
}

int VarnetStepWidget::channelRows() const
{
    // Without a model there are no rows, so loops over the rows never reach data_ and the column
    // is 50 high.
    return data_ ? data_->channelCount() : 0;
}

VarnetStepWidget::role_t VarnetStepWidget::role() const
{
    if (index_ < 0) {
        return role_t::legend;
    }
    // With 3 steps, indexes 0 to 2 are steps and 3 is the add column. A missing model also gives
    // the add role, so code that has found a step role may use data_ without a null check.
    if (!data_ || index_ >= data_->stepCount()) {
        return role_t::add;
    }
    return data_->isDelayStep(index_) ? role_t::delay_step : role_t::event_step;
}

int VarnetStepWidget::roleWidth() const
{
    switch (role()) {
    case role_t::legend:
        return legend_width;
    case role_t::delay_step:
        return delay_width;
    default:
        return event_width;
    }
}

// Width and editors follow the step now standing at the column's index.
void VarnetStepWidget::refreshGeometry()
{
    // Runs inside paintEvent, so sizes are set only when they differ; setting them each time could
    // cause endless resizing and painting.
    if (width() != roleWidth() || minimumWidth() != roleWidth()) {
        setFixedWidth(roleWidth());
    }
    const int rows_height = heightFor(channelRows());
    if (height() != rows_height) {
        setFixedHeight(rows_height);
    }
    const bool editors = role() == role_t::delay_step;
    for (QWidget* child : std::initializer_list<QWidget*>{minCheck_, maxCheck_, minEdit_, maxEdit_}) {
        // isVisibleTo() tells whether the child would show once the column does. isVisible() would
        // be false for each child of a column not yet shown and so could not be compared with the
        // wanted state.
        if (child->isVisibleTo(this) != editors) {
            child->setVisible(editors);
        }
    }
    const bool caption = editors && !compact();
    if (label_->isVisibleTo(this) != caption) {
        label_->setVisible(caption);
    }
}

QRect VarnetStepWidget::cellRect(int row) const
{
    // QRect built from two points includes both corners, hence 21 pixels for an offset of 20. Row
    // 2 spans y 82 to 102, leaving 4 free pixels before row 3 at 107. The legend rows and colour
    // bands use the same top and height, so a change here must be made there too.
    return QRect(QPoint(14, 32 + row_pitch * row), QPoint(width() - 5, 32 + row_pitch * row + 20));
}

QRect VarnetStepWidget::menuZone() const
{
    // Starts just below the last cell, so the two never overlap: with 4 channels the height is
    // 150, the last cell ends at y 127 and this zone spans 129 to 148.
    return QRect(QPoint(10, height() - 21), QPoint(width() - 1, height() - 2));
}

QRect VarnetStepWidget::plusZone() const
{
    // Same rectangle as the body drawn in paintEvent, so the whole body of the add column is
    // clickable, not just the plus sign.
    return QRect(QPoint(10, 30), QPoint(width() - 1, height() - 21));
}

void VarnetStepWidget::hitTest(const QPoint& at, int& bits, trs::ich& channel) const
{
    // Both results are reset first, so a point outside the column or on no target yields 0 and
    // 255, where 255 stands for no channel.
    bits = 0;
    channel = 255;
    if (!rect().contains(at)) {
        return;
    }
    switch (role()) {
    case role_t::add:
        if (plusZone().contains(at)) {
            bits |= hover_plus;
        }
        break;
    case role_t::event_step:
        if (menuZone().contains(at)) {
            bits |= hover_menu;
        }
        for (int r = 0; r < channelRows(); ++r) {
            const trs::ich c = data_->channelAt(r);
            // Channels at or above step_channels have no condition in a step, so their rows cannot
            // be hit; paintEvent skips the same rows.
            if (c < varnet::step_channels && cellRect(r).contains(at)) {
                bits |= hover_cell;
                channel = c;
            }
        }
        break;
    case role_t::delay_step:
        if (menuZone().contains(at)) {
            bits |= hover_menu;
        }
        // A delay step reports no cells; its body holds the editors, which take their own mouse
        // input.
        break;
    case role_t::legend:
        break;
    }
}

bool VarnetStepWidget::event(QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        // The menu symbol is drawn only while the pointer is over the column, so entering and
        // leaving both need a repaint.
        update();
    }
    return QWidget::event(event);
}

void VarnetStepWidget::mouseMoveEvent(QMouseEvent*)
{
    // Mouse tracking delivers moves without a pressed button; the hover state itself is worked out
    // in paintEvent.
    update();
}

void VarnetStepWidget::leaveEvent(QEvent*)
{
    update();
}

void VarnetStepWidget::resizeEvent(QResizeEvent*)
{
    // The drawing area leaves out the 10 pixels at the left that the body does not cover. The plus
    // sign and the time symbol are centred on it, not on the full width.
    area_ = QRect(QPoint(10, 0), QPoint(width() - 1, height() - 1));
    update();
    emit resizeFor(this, size());
    placeEditors();
}

bool VarnetStepWidget::compact() const
{
    // heightFor gives 225 for 7 channel rows and 250 for 8, so columns of up to 7 rows are
    // compact.
    return height() < compact_below;
}

void VarnetStepWidget::placeEditors()
{
    const int x = 15;
    const int w = width() - 20;
    if (compact()) {
        // Too few channel rows for the editors under the time symbol: the
        // symbol shrinks into the band above the body, the caption goes and
        // the bounds stack from the top.
        label_->setGeometry(x, 0, w, label_->height());
        minCheck_->setGeometry(x, 26, w, minCheck_->height());
        minEdit_->setGeometry(x, 58, w, minEdit_->height());
        maxCheck_->setGeometry(x, 80, w, maxCheck_->height());
        maxEdit_->setGeometry(x, 112, w, maxEdit_->height());
        return;
    }
    // The editors are placed around the middle. At height 250, c is 124: the caption starts at 74
    // and, being 34 high, ends just above the T min box at 109; its edit follows at 134, the T max
    // box at 174 and its edit at 199.
    const int c = (height() - 1) / 2;
    label_->setGeometry(x, c - 50, w, label_->height());
    minCheck_->setGeometry(x, c - 15, w, minCheck_->height());
    minEdit_->setGeometry(x, c + 10, w, minEdit_->height());
    maxCheck_->setGeometry(x, c + 50, w, maxCheck_->height());
    maxEdit_->setGeometry(x, c + 75, w, maxEdit_->height());
}

void VarnetStepWidget::paintLegend(QPainter& painter)
{
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    for (int r = 0; r < channelRows(); ++r) {
        const trs::ich c = data_->channelAt(r);
        if (c >= varnet::step_channels) {
            continue;
        }
        const VarnetStepsData::color_pair pair = data_->channelColors(c);
        QColor first = pair.first;
        QColor second = pair.second;
        first.setAlpha(100);
        second.setAlpha(100);
        const QRect row(0, 32 + row_pitch * r, width(), 21);
        painter.setPen(Qt::NoPen);
        // The colours are compared as the model gives them, before alpha is applied. Two different
        // colours split the 21 pixel row into an upper part of 10 and a lower part of 11, so no
        // line is left unpainted.
        if (pair.first == pair.second) {
            painter.fillRect(row, first);
        } else {
            painter.fillRect(QRect(row.left(), row.top(), row.width(), row.height() / 2), first);
            painter.fillRect(
                QRect(row.left(), row.top() + row.height() / 2, row.width(), row.height() - row.height() / 2),
                second);
        }
        painter.setPen(Qt::black);
        const QString label =
            painter.fontMetrics().elidedText(data_->channelLabel(c), Qt::ElideRight, row.width() - 6);
        painter.drawText(row, Qt::AlignCenter, label);
    }
}

void VarnetStepWidget::paintMenuSymbol(QPainter& painter, bool selected)
{
    const QIcon bars = Vel_widgets::Vel_icon_lib::getIcon(Vel_widgets::Vel_icon_id::bars,
                                                          Vel_color::getColor(4), Vel_color::getColor(3),
                                                          Vel_color::getColor(2), Vel_color::getColor(2));
    // This zone sits slightly lower than menuZone(), but the symbol stays within the clickable
    // area: at height 150 it covers y 134 to 147, inside 129 to 148.
    const QRect zone(QPoint(10, height() - 18), QPoint(width() - 1, height() + 1));
    const int side = 14;
    const QRect symbol(zone.center().x() - side / 2, zone.center().y() - side / 2, side, side);
    bars.paint(&painter, symbol, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
}

void VarnetStepWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (role() == role_t::legend) {
        paintLegend(painter);
        return;
    }
    // The step at this index may have changed since the last paint, so size and editors are
    // brought up to date before anything is measured or drawn.
    refreshGeometry();
    hover_ = 0;
    hoverChannel_ = 255;
    painter.setRenderHint(QPainter::Antialiasing);

    const QPoint pointer = mapFromGlobal(QCursor::pos());
    // Uses the actual cursor position, not the last mouse event, so the hover state is right even
    // if the columns moved under a resting pointer.
    hitTest(pointer, hover_, hoverChannel_);
    const bool over = underMouse() && rect().contains(pointer);

    pen_ = QPen(frame_grey, 2);
    QColor body = body_white;
    const role_t r = role();
    if (r != role_t::add) {
        // Stays empty for a valid step, which clears the tip left by an earlier error.
        QString tip;
        if (data_->isStepValid(index_)) {
            setLabelStyle(Vel_color::getColor(0));
        } else {
            body = invalid_red;
            setLabelStyle(invalid_red);
            tip = Vel_widgets::plainToolTip(data_->stepError(index_));
        }
        if (toolTip() != tip) {
            setToolTip(tip);
        }
    }
    const QRect body_rect(QPoint(10, 30), QPoint(width() - 1, height() - 21));
    painter.setPen(pen_);
    painter.setBrush(body);
    painter.drawRect(body_rect);

    // The channel bands run across the whole column, so that they join from
    // one column to the next.
    for (int row = 0; row < channelRows(); ++row) {
        const trs::ich c = data_->channelAt(row);
        if (c >= varnet::step_channels) {
            continue;
        }
        QColor band = data_->channelColors(c).first;
        // Partly transparent, so the white or red of the body still shows through the band.
        band.setAlpha(80);
        painter.fillRect(QRect(0, 32 + row_pitch * row, width(), 21), band);
    }

    switch (r) {
    case role_t::add: {
        pen_.setWidth(4);
        pen_.setColor((hover_ & hover_plus) ? plus_hover : frame_grey);
        painter.setPen(pen_);
        const QPoint centre = area_.center();
        // At the event width of 50 the area is 40 wide, which gives arms of 12 pixels on each side
        // of the centre.
        const int arm = static_cast<int>(0.3 * area_.width());
        painter.drawLine(centre.x() - arm, centre.y(), centre.x() + arm, centre.y());
        painter.drawLine(centre.x(), centre.y() - arm, centre.x(), centre.y() + arm);
        break;
    }
    case role_t::event_step: {
        if (over) {
            paintMenuSymbol(painter, (hover_ & hover_menu) != 0);
        }
        const vnt::step_t step = data_->getStep(index_);
        for (int row = 0; row < channelRows(); ++row) {
            const trs::ich c = data_->channelAt(row);
            if (c >= varnet::step_channels) {
                continue;
            }
            const QString symbol = event_symbol(step.conditions[static_cast<std::size_t>(c)]);
            if (!symbol.isEmpty()) {
                QIcon(symbol).paint(&painter, cellRect(row), Qt::AlignCenter);
            }
        }
        break;
    }
    case role_t::delay_step: {
        if (over) {
            paintMenuSymbol(painter, (hover_ & hover_menu) != 0);
        }
        const QString time_symbol = QStringLiteral(":/icons/trig_step_time");
        if (compact()) {
            // Above the body, on the page's own background: in the text colour.
            const QRect symbol(area_.center().x() - 11, 3, 22, 22);
            painter.drawPixmap(symbol,
                               Vel_widgets::Vel_icon_lib::colorizedPixmap(time_symbol, Vel_color::getColor(1),
                                                                          Qt::transparent)
                                   .scaled(symbol.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        } else {
            const int side = static_cast<int>(0.6 * width());
            const QRect symbol(area_.center().x() - side / 2, 15, side, side);
            QIcon(time_symbol).paint(&painter, symbol, Qt::AlignCenter);
        }
        break;
    }
    case role_t::legend:
        break;
    }

    // Only the add column ever sets hover_plus, so steps keep the arrow. The cursor is changed
    // only when its shape differs, as this runs on each paint.
    const Qt::CursorShape shape = (hover_ & hover_plus) ? Qt::PointingHandCursor : Qt::ArrowCursor;
    if (cursor().shape() != shape) {
        setCursor(shape);
    }
}

void VarnetStepWidget::mousePressEvent(QMouseEvent* event)
{
    // repaint() draws at once, unlike update(), so a visible column has the geometry of its
    // current step before the hit test below measures it.
    repaint();
    // The press acts where it happened, whatever the cursor did since.
    int bits = 0;
    trs::ich channel = 255;
    hitTest(event->pos(), bits, channel);
    const role_t r = role();
    // Compares the whole set of held buttons, so a press while another button is down matches
    // neither branch and does nothing.
    if (event->buttons() == Qt::LeftButton) {
        if (bits == 0) {
            return;
        }
        if ((bits & hover_menu) && (r == role_t::event_step || r == role_t::delay_step)) {
            openStepMenu(event->globalPos());
        } else if ((bits & hover_cell) && channel < 255) {
            data_->nextTrigEvent(index_, channel);
            // The refresh starts at the step before, whose column is redrawn along with this one
            // and those after it.
            emit needRefreshUiAfter(index_ - 1);
            update();
        } else if (bits & hover_plus) {
            emit appendStep();
        }
    } else if (event->buttons() == Qt::RightButton) {
        if (r == role_t::event_step || r == role_t::delay_step) {
            openStepMenu(event->globalPos());
        }
    }
}

void VarnetStepWidget::openStepMenu(const QPoint& global)
{
    auto* menu = new QMenu(this);
    menu->setTitle(QString());
    menu->addAction(tr("Add step before"), this, &VarnetStepWidget::onAddStepBefore);
    menu->addAction(tr("Add step after"), this, &VarnetStepWidget::onAddStepAfter);
    menu->addSeparator();
    // A time constraint is offered only between two event steps and not in state mode. With event,
    // event, delay, event, the menu of step 1 offers one before but none after, as step 2 is
    // already a delay.
    if (!data_->isDelayStep(index_) && !data_->isStateMode()) {
        if (index_ >= 1 && !data_->isDelayStep(index_ - 1)) {
            menu->addAction(tr("Add times constraint before"), this, &VarnetStepWidget::onAddDelayBefore);
        }
        if (index_ + 1 < data_->stepCount() && !data_->isDelayStep(index_ + 1)) {
            menu->addAction(tr("Add times constraint after"), this, &VarnetStepWidget::onAddDelayAfter);
        }
    }
    menu->addSeparator();
    menu->addAction(tr("Delete this step"), this, &VarnetStepWidget::onDeleteStep);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's end may leave the pointer elsewhere, so the column is redrawn to refresh its
    // hover state.
    connect(menu, &QObject::destroyed, this, qOverload<>(&QWidget::update));
    menu_ = menu;
    menu->move(global);
    // popup() returns at once, so the menu outlives this call. It deletes itself on close, and
    // menu_, being a QPointer, then becomes null by itself.
    menu->popup(global);
}

void VarnetStepWidget::onAddStepBefore()
{
    emit insertStep(VarnetStepsData::newEventStep(), index_);
}

void VarnetStepWidget::onAddStepAfter()
{
    // For the last step this index equals the step count, which places the new step at the end.
    emit insertStep(VarnetStepsData::newEventStep(), index_ + 1);
}

void VarnetStepWidget::onAddDelayBefore()
{
    // The neighbours are checked again because the model may have changed while the menu was open;
    // two delay steps must not end up side by side.
    if (index_ >= 1 && !data_->isDelayStep(index_) && !data_->isDelayStep(index_ - 1)) {
        emit insertStep(VarnetStepsData::newDelayStep(), index_);
    }
}

void VarnetStepWidget::onAddDelayAfter()
{
    if (index_ + 1 < data_->stepCount() && !data_->isDelayStep(index_) && !data_->isDelayStep(index_ + 1)) {
        emit insertStep(VarnetStepsData::newDelayStep(), index_ + 1);
    }
}

void VarnetStepWidget::onDeleteStep()
{
    // The check below relies on this signal being handled before emit returns, so that index_ then
    // names the following step. Deleting step 0 of event, delay, event leaves the delay at 0,
    // which is deleted as well, and one event step remains.
    emit deleteStep(index_);
    // A delay step loses its meaning without the step before it: it goes too.
    if (index_ < data_->stepCount() && data_->isDelayStep(index_)) {
        emit deleteStep(index_);
    }
}

bool VarnetStepWidget::boundsReversed() const
{
    // Equal bounds count as reversed, so T min 2 s with T max 2 s is an error. An unchecked box
    // switches the comparison off.
    return minCheck_->isChecked() && maxCheck_->isChecked() &&
           minEdit_->value(time_format_t::seconds) >= maxEdit_->value(time_format_t::seconds);
}

void VarnetStepWidget::onCheckMinClicked(bool checked)
{
    // The box means that the bound applies, while the model stores the opposite flag.
    data_->setNoMin(index_, !checked);
    minEdit_->setEnabled(checked);
    // Going through the edit handler stores the time now in the field and updates the error marks
    // of both editors, since switching one bound can create or clear a reversal.
    onEditMinEdited(minEdit_->text());
}

void VarnetStepWidget::onCheckMaxClicked(bool checked)
{
    data_->setNoMax(index_, !checked);
    maxEdit_->setEnabled(checked);
    onEditMaxEdited(maxEdit_->text());
}

void VarnetStepWidget::onEditMinEdited(const QString&)
{
    data_->setTmin(index_, static_cast<float>(minEdit_->value(time_format_t::seconds)));
    // Naming the edited field puts a reversal error on it alone and clears such an error from the
    // other one.
    markBounds(minEdit_);
    update();
}

void VarnetStepWidget::onEditMaxEdited(const QString&)
{
    data_->setTmax(index_, static_cast<float>(maxEdit_->value(time_format_t::seconds)));
    markBounds(maxEdit_);
    update();
}

void VarnetStepWidget::markBounds(const VelTimeEdit* edited)
{
    const bool reversed = boundsReversed();
    const vnt::step_t step = data_->getStep(index_);
    // With T min 5 s and T max 3 s, typing in T max marks only T max, while a refresh with nullptr
    // marks both. A bound that cannot be timed is marked in either case, but only while it is in
    // use.
    minEdit_->setError((!step.no_min && !data_->canTime(step.t_min)) ||
                       (reversed && (edited == nullptr || edited == minEdit_)));
    maxEdit_->setError((!step.no_max && !data_->canTime(step.t_max)) ||
                       (reversed && (edited == nullptr || edited == maxEdit_)));
}

void VarnetStepWidget::refreshUIafter(int idx)
{
    // The limit is inclusive, so the column at idx itself refreshes too; the legend, with index
    // -1, never does.
    if (index_ < 0 || index_ < idx) {
        return;
    }
    refreshGeometry();
    // The add column has no step to read and gets only the geometry update and the repaint.
    if (index_ < data_->stepCount()) {
        const vnt::step_t step = data_->getStep(index_);
        minCheck_->setChecked(!step.no_min);
        maxCheck_->setChecked(!step.no_max);
        // An edit takes input only while its bound applies.
        minEdit_->setEnabled(!step.no_min);
        maxEdit_->setEnabled(!step.no_max);
        minEdit_->setTime(step.t_min, time_format_t::seconds);
        maxEdit_->setTime(step.t_max, time_format_t::seconds);
        // Nothing was typed here, so a reversal is blamed on both fields.
        markBounds(nullptr);
    }
    update();
}
