/*
 * Shows a script's capability flags as a centred row of small icons in an item view cell. When the
 * cell's display data converts to the capabilities type, the delegate draws, measures or edits a
 * copy of that value; otherwise the base delegate does the work. Delegate and editor share one
 * paint routine, which also works out the tooltip for the icon under the mouse, so the tooltip is
 * current only after a paint.
 */
#include "highlevel/scripts/manager/protocolcapabilities.h"

#include "highlevel/scripts/manager/script_dialogs_common.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QPainter>
#include <QStandardItemModel>

namespace {

// A slot is the width reserved per icon, a step the distance between neighbouring left edges;
// icons are 16 px wide, so 4 px stay free between them.
constexpr int capability_slot_px = 24;
constexpr int capability_step_px = 20;
constexpr int capability_icon_px = 16;

bool holdsCapabilities(const QModelIndex& index)
{
    return index.data(Qt::DisplayRole).canConvert(ProtocolCapabilitiesItemDelegatePrivate::typeId());
}

// Copies the value out of the cell, converting it if it is stored as another type; a failed
// conversion yields a value with all five flags off.
ProtocolCapabilitiesItemDelegatePrivate capabilitiesOf(const QModelIndex& index)
{
    QVariant data = index.data(Qt::DisplayRole);
    if (data.userType() == ProtocolCapabilitiesItemDelegatePrivate::typeId())
        return data.value<ProtocolCapabilitiesItemDelegatePrivate>();
    if (data.convert(ProtocolCapabilitiesItemDelegatePrivate::typeId()))
        return data.value<ProtocolCapabilitiesItemDelegatePrivate>();
    return ProtocolCapabilitiesItemDelegatePrivate();
}

} // namespace

// Each construction renders all five icons from the resources, even for flags that are off, while
// copies share the icon data.
ProtocolCapabilitiesItemDelegatePrivate::ProtocolCapabilitiesItemDelegatePrivate(bool decode, bool trigger,
                                                                                 bool generate, bool demo,
                                                                                 bool pattern)
    : decode_(decode), trigger_(trigger), generate_(generate), demo_(demo), pattern_(pattern),
      decodeIcon(script_dialogs::resourceIcon(QStringLiteral(":/icons/trig_cap_decode"))),
      triggerIcon(script_dialogs::resourceIcon(QStringLiteral(":/icons/trig_cap_trigger"))),
      generateIcon(script_dialogs::resourceIcon(QStringLiteral(":/icons/trig_cap_generate"))),
      demoIcon(script_dialogs::resourceIcon(QStringLiteral(":/icons/trig_cap_demo"))),
      patternIcon(script_dialogs::resourceIcon(QStringLiteral(":/icons/trig_cap_pattern")))
{}

int ProtocolCapabilitiesItemDelegatePrivate::typeId()
{
    static const int id =
        qRegisterMetaType<ProtocolCapabilitiesItemDelegatePrivate>("ProtocolCapabilitiesItemDelegatePrivate");
    return id;
}

QSize ProtocolCapabilitiesItemDelegatePrivate::sizeHint() const
{
    return QSize(capability_slot_px * count(), 26);
}

int ProtocolCapabilitiesItemDelegatePrivate::count() const
{
    return int(decode_) + int(trigger_) + int(generate_) + int(demo_) + int(pattern_);
}

// With width 100 and two flags the start is (100 - 48) * 0.5 + 4 = 30, so the lefts are 30 and 50.
// A width below the reserved space can give negative lefts: width 40 with five flags starts at
// -36.
QList<int> ProtocolCapabilitiesItemDelegatePrivate::iconLefts(int rect_width) const
{
    // The icons advance by 20 px while the centring reserves 24 px per icon.
    int x = static_cast<int>((rect_width - capability_slot_px * count()) * 0.5 + 4.0);
    QList<int> lefts;
    for (int i = 0; i < count(); ++i, x += capability_step_px)
        lefts << x;
    return lefts;
}

void ProtocolCapabilitiesItemDelegatePrivate::paint(QPainter* painter, const QRect& rect, const QPalette&,
                                                    QPoint mouse)
{
    painter->save();
    // Only x is shifted, so y values stay those of the view; the mouse point below is adjusted the
    // same way.
    painter->translate(rect.left(), 0);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const int cy = (rect.top() + rect.bottom()) / 2;
    const QPoint local(mouse.x() - rect.left(), mouse.y());
    struct entry
    {
        bool on;
        const QIcon* icon;
        const char* tip;
    };
    const entry entries[] = {{decode_, &decodeIcon, "Can Decode"},
                             {trigger_, &triggerIcon, "Can Trigger"},
                             {generate_, &generateIcon, "Can Generate signals"},
                             {demo_, &demoIcon, "Can Simulate demo signals"},
                             {pattern_, &patternIcon, "Can generate Patterns signals"}};
    // Starting empty makes the tooltip vanish once the mouse leaves the icons.
    toolTip_.clear();
    const QList<int> lefts = iconLefts(rect.width());
    int drawn = 0;
    for (const entry& e : entries) {
        if (!e.on)
            continue;
        // lefts has one entry per set flag, so drawn advances only for icons that pass the skip
        // above; entries and count() must cover the same flags. For a rect from 52 to 77, cy is 64
        // and the box spans 57 to 72.
        const QRect box(lefts.at(drawn++), cy - 7, capability_icon_px, capability_icon_px);
        if (box.contains(local))
            toolTip_ = QString::fromLatin1(e.tip);
        painter->drawPixmap(
            box, e.icon->pixmap(capability_icon_px, capability_icon_px, QIcon::Normal, QIcon::Off));
    }
    painter->restore();
}

ProtocolCapabilitiesItemDelegate::ProtocolCapabilitiesItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{}

void ProtocolCapabilitiesItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    if (!holdsCapabilities(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The base paint comes first, as its background would otherwise cover the icons.
    QStyledItemDelegate::paint(painter, option, index);
    ProtocolCapabilitiesItemDelegatePrivate value = capabilitiesOf(index);
    QPoint mouse;
    if (option.widget) {
        mouse = option.widget->mapFromGlobal(QCursor::pos());
        // The view widget's coordinates include the header above the rows.
        mouse.ry() -= option.rect.height();
    }
    // value is a local copy, so the tooltip found here must be stored before the method returns.
    value.paint(painter, option.rect, option.palette, mouse);
    // The tooltip goes back into the item of a standard model (the wizards'
    // protocol list); the script manager's column 4 keeps none.
    if (index.column() <= 3) {
        if (auto* model = qobject_cast<QStandardItemModel*>(const_cast<QAbstractItemModel*>(index.model()))) {
            if (QStandardItem* item = model->item(index.row(), index.column())) {
                // Only a changed tooltip is written, because a write signals a data change and so
                // makes the view paint again.
                if (item->data(Qt::ToolTipRole).toString() != value.toolTip())
                    item->setData(value.toolTip(), Qt::ToolTipRole);
            }
        }
    }
}

QSize ProtocolCapabilitiesItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const
{
    if (holdsCapabilities(index))
        return capabilitiesOf(index).sizeHint();
    return QStyledItemDelegate::sizeHint(option, index);
}

QWidget* ProtocolCapabilitiesItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                        const QModelIndex& index) const
{
    if (holdsCapabilities(index))
        return new ProtocolCapabilitiesItemEditorPrivate(parent);
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void ProtocolCapabilitiesItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (holdsCapabilities(index)) {
        if (auto* capability_editor = qobject_cast<ProtocolCapabilitiesItemEditorPrivate*>(editor))
            capability_editor->setCapabilities(capabilitiesOf(index));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void ProtocolCapabilitiesItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                                    const QModelIndex& index) const
{
    // The editor has no control that alters a flag, so the flags written are those it was given.
    // Standard items keep edit and display data as one value, so the edit role reaches what the
    // delegate reads.
    if (holdsCapabilities(index)) {
        if (auto* capability_editor = qobject_cast<ProtocolCapabilitiesItemEditorPrivate*>(editor))
            model->setData(index, QVariant::fromValue(capability_editor->capabilities()), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

ProtocolCapabilitiesItemEditorPrivate::ProtocolCapabilitiesItemEditorPrivate(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, and the tooltip would not
    // follow the mouse.
    setMouseTracking(true);
    setAutoFillBackground(true);
    setToolTipDuration(1000);
}

QSize ProtocolCapabilitiesItemEditorPrivate::sizeHint() const
{
    return capabilities_.sizeHint();
}

void ProtocolCapabilitiesItemEditorPrivate::mouseReleaseEvent(QMouseEvent*)
{
    emit editingFinished();
}

void ProtocolCapabilitiesItemEditorPrivate::mouseMoveEvent(QMouseEvent* event)
{
    // Moving the mouse requests a repaint because paintEvent is where the tooltip is determined.
    update();
    QWidget::mouseMoveEvent(event);
}

void ProtocolCapabilitiesItemEditorPrivate::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    capabilities_.paint(&painter, QRect(0, 0, width(), height()), palette(), mapFromGlobal(QCursor::pos()));
    setToolTip(capabilities_.toolTip());
}
