/*
 * Shows a private copy of a standard item model and a spinner while there is none.
 * onModelChanged() is the entry point: null puts the view into the waiting state, a model is
 * copied two levels deep, installed and given a current row. Both paths end with selectedValid(),
 * so listeners learn whether variant() has a row to read. paintEvent() chooses between spinner,
 * empty text and tree by looking at model_copy.
 */
#include "vel_widgets/custom/veltreeview.h"

#include "vel_cpp/utils/vel_assert.h"
#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/controls/vel_spinitem.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QDebug>
#include <QItemSelectionModel>
#include <QPainter>

namespace {

// %1 is the background, %2 the text, %3 the accent and %4 the disabled colour; %5 to %7 are the
// accent's red, green and blue, and %8 its opacity behind selected items.
const char* const tree_style = "QTreeView{background-color: %1;border: none;color: %2;}"
                               "QTreeView::branch{background-color: %1;}"
                               "QTreeView::branch:hover:!selected{background-color: %3;}"
                               "QTreeView::branch:selected{background-color: %3;}"
                               "QTreeView::item:hover:!selected{background-color: %1;color: %3;}"
                               "QTreeView::item:selected{background: rgba(%5, %6, %7, %8);color: %2;}"
                               "QHeaderView::section{background-color: %1;color: %2;}"
                               "QMenu{background-color: %1;color: %2;border: 1px solid %4;}"
                               "QMenu::item:selected{background-color: %3;color: %1;}"
                               "QMenu::item:disabled{background-color: %1;color: %4;}";

// The role QStandardItem::setData() uses by default, so variant() returns what was stored on an
// item without naming a role.
constexpr int data_role = Qt::UserRole + 1;

} // namespace

VelTreeView::VelTreeView(QWidget* parent)
    : QTreeView(parent), spinner(new Vel_widgets::Vel_spinitem(this, true, false)),
      scroll_bar(new Vel_widgets::Vel_scrollbar(this))
{
    using Vel_widgets::Vel_color;
    setFont(Vel_widgets::kitFont());
    const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
    setStyleSheet(QString::fromLatin1(tree_style)
                      .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
                           Vel_color::getColor(Vel_color::Role::Text).name(), accent.name(),
                           Vel_color::getColor(Vel_color::Role::Disabled).name(),
                           QString::number(accent.red()), QString::number(accent.green()),
                           QString::number(accent.blue()), QString::number(105.0 / 255.0, 'g', 6)));
    setVerticalScrollBar(scroll_bar);
    // Starts in the waiting state; this needs the spinner, which the initializer list has already
    // created.
    onModelChanged(nullptr);
}

// Must run after setModel(): the comparisons with the objects now in use keep those from being
// deleted, for instance when nothing was replaced.
void VelTreeView::dropReplaced(QItemSelectionModel* oldSelection, QStandardItemModel* oldCopy)
{
    // The view replaces its selection model on setModel but leaves the old one to us.
    if (oldSelection && oldSelection != selectionModel())
        delete oldSelection;
    if (oldCopy && oldCopy != model_copy)
        delete oldCopy;
}

void VelTreeView::onModelChanged(QAbstractItemModel* models)
{
    qDebug() << Q_FUNC_INFO;
    QStandardItemModel* previous = model_copy;
    // Fetched before setModel(), which installs a new selection model and would leave no way to
    // reach the old one.
    QItemSelectionModel* previous_selection = selectionModel();

    if (!models) {
        model_copy = nullptr;
        setModel(nullptr);
        dropReplaced(previous_selection, previous);
        spinner->start();
        update();
        emit selectedValid(currentIndex().isValid());
        return;
    }

    auto* source = qobject_cast<QStandardItemModel*>(models);
    // Items are cloned through the QStandardItemModel interface, so another kind of model cannot
    // be shown.
    VEL_ASSERT(source != nullptr);
    // The source is the copy's parent and deletes it on its own destruction, unless dropReplaced()
    // has done so before.
    auto* copy = new QStandardItemModel(source);
    copy->clear();
    // The top level and one level of children.
    for (int r = 0; r < source->rowCount(); ++r) {
        for (int c = 0; c < source->columnCount(); ++c) {
            const QStandardItem* item = source->item(r, c);
            if (!item)
                continue;
            // clone() copies an item's data and flags but not its children, so these are added by
            // hand. Anything below the children is not carried over.
            QStandardItem* clone = item->clone();
            for (int child_row = 0; child_row < item->rowCount(); ++child_row) {
                QList<QStandardItem*> row;
                for (int child_column = 0; child_column < item->columnCount(); ++child_column) {
                    const QStandardItem* child = item->child(child_row, child_column);
                    // A gap becomes an empty item, so the children after it stay in their columns.
                    row << (child ? child->clone() : new QStandardItem());
                }
                clone->appendRow(row);
            }
            copy->setItem(r, c, clone);
        }
    }

    spinner->stop();
    model_copy = copy;
    setModel(copy);
    dropReplaced(previous_selection, previous);
    // Set before the signal, so a slot that calls variant() reads the first row. An empty copy has
    // no current index and reports false.
    if (copy->rowCount() > 0)
        setCurrentIndex(copy->index(0, 0));
    emit selectedValid(currentIndex().isValid());
}

// Reads column 0 of the current row, whichever column is current. Without a current index the
// result is an invalid QVariant.
QVariant VelTreeView::variant() const
{
    if (!model_copy)
        return QVariant();
    const QModelIndex current = currentIndex();
    return current.sibling(current.row(), 0).data(data_role);
}

void VelTreeView::setEmptyText(const QString& text)
{
    empty_text = text;
    // The text is painted on the viewport, so that is the widget to refresh.
    viewport()->update();
}

void VelTreeView::paintEvent(QPaintEvent* e)
{
    if (model_copy) {
        spinner->hide();
        if (model_copy->rowCount() == 0 && !empty_text.isEmpty()) {
            // This painter ends with the block, before the base class opens its own on the same
            // viewport.
            QPainter painter(viewport());
            painter.setFont(font());
            painter.drawText(viewport()->rect(), Qt::AlignCenter, empty_text);
        }
    } else if (spinner->isSpinning()) {
        spinner->show();
    }
    QTreeView::paintEvent(e);
}

void VelTreeView::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTreeView::mouseDoubleClickEvent(e);
    const QVariant value = variant();
    // Rows without a stored value send no signal of this kind.
    if (value.isValid())
        emit doubleClicked(value);
}

void VelTreeView::mouseMoveEvent(QMouseEvent* e)
{
    emit mouseMove();
    QTreeView::mouseMoveEvent(e);
}
