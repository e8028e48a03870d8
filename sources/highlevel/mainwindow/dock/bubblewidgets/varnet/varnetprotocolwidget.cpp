/*
 * Hosts a ScriptConfigForm built from a list of script items and signals the user's edits. The
 * constructor builds the form and then watches its widgets; get_items later reads those widgets
 * into a fresh copy of the list. Both address the form by row, so items_ must keep the order and
 * length it had when the form was built.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetprotocolwidget.h"

#include "highlevel/scripts/wizard/common/scriptconfigform.h"
#include "vel_widgets/forms/vel_selectcontener.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

VarnetProtocolWidget::VarnetProtocolWidget(Workspace* workspace, std::vector<script::gui_item> items,
                                           QWidget* parent)
    : QWidget(parent), workspace_(workspace), items_(std::move(items)),
      form_(new ScriptConfigForm(this, workspace_, 0, false, ScriptConfigForm::frame::bare))
{
    // Must run before the loop below, which looks up the widgets of the built rows.
    form_->buildItems(items_, false);
    connect(form_, &ScriptConfigForm::maintainThisBubbleShown, this,
            &VarnetProtocolWidget::maintainThisBubbleShown);
    for (std::size_t row = 0; row < items_.size(); ++row) {
        watch(form_->fieldAt(row));
        watch(form_->prefixAt(row));
    }
}

// A null pointer fails every cast, so a row without a field or prefix box is simply not watched.
// Buttons report through toggled, which only checkable ones emit.
void VarnetProtocolWidget::watch(QWidget* field)
{
    if (auto* combo = qobject_cast<QComboBox*>(field)) {
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, &VarnetProtocolWidget::edited);
    } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        connect(edit, &QLineEdit::textChanged, this, &VarnetProtocolWidget::edited);
    } else if (auto* button = qobject_cast<QAbstractButton*>(field)) {
        connect(button, &QAbstractButton::toggled, this, &VarnetProtocolWidget::edited);
    } else if (auto* group = qobject_cast<Vel_widgets::Vel_selectcontener*>(field)) {
        connect(group, &Vel_widgets::Vel_selectcontener::currentIndexChanged, this,
                &VarnetProtocolWidget::edited);
    }
}

// The widgets go with the widget tree; the form's lists only watch them.
VarnetProtocolWidget::~VarnetProtocolWidget() = default;

QWidget* VarnetProtocolWidget::field(const QString& id) const
{
    return form_->field(id);
}

std::vector<script::gui_item> VarnetProtocolWidget::get_items() const
{
    using item = script::gui_item;
    // Values go into this copy; items_ keeps the ones the form was built with.
    std::vector<item> items = items_;
    for (std::size_t row = 0; row < items.size(); ++row) {
        item& it = items[row];
        if (it.kind != item::containers_group) {
            // A container's value is written by its group below, not read from a field.
            if (it.kind != item::container)
                form_->readField(it, row);
            continue;
        }
        auto* group = qobject_cast<Vel_widgets::Vel_selectcontener*>(form_->fieldAt(row));
        if (!group)
            continue;
        // The group holds the index of its chosen container; its own
        // containers, in list order, say whether each is the one.
        const int chosen = group->getIndex();
        it.value = QString::number(chosen);
        int n = 0;
        // n counts this group's containers only, wherever they stand in the list. With three of
        // them and chosen = 1 they get false, true, false.
        for (item& container : items) {
            if (container.kind == item::container && container.parent_id == it.id)
                container.value = n++ == chosen ? QStringLiteral("true") : QStringLiteral("false");
        }
    }
    return items;
}
