/*
 * Shows one tab of exclusive voltage choices per channel group and writes the picked levels back
 * on Apply. The base class supplies title and buttons, while a derived class reads and writes the
 * device record through storedLevels and writeLevels. A group's index is shared by its tab, page,
 * button group and entry in those level lists, and a button's id is its index in values_. Showing
 * the popup runs actualise, which sets loaded_; onApply does nothing until that has happened.
 */
#include "highlevel/mainwindow/devicepopups/group_logic_level_widget.h"

#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_radiobutton.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The texts are only marked for translation here, under the class's context; retranslate passes
// them to tr() and also uses them untranslated in log names.
std::vector<GroupLogicLevelWidget::level_choice> defaultLevelChoices()
{
    return {{QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "1.2V"), 1200},
            {QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "1.5V"), 1500},
            {QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "1.8V"), 1800},
            {QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "2.5V"), 2500},
            {QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "3.3V"), 3300},
            {QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "5V"), 5000}};
}

// Leaves every button of an exclusive group unchecked.
void uncheckAll(QButtonGroup* group)
{
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for the loop and then restored.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) {
        button->setChecked(false);
    }
    group->setExclusive(true);
}

} // namespace

// Repeats the values of defaultLevelChoices() by hand, so both lists must change together and keep
// one order.
const std::vector<std::uint16_t>& GroupLogicLevelWidget::choiceLevels()
{
    static const std::vector<std::uint16_t> levels{1200, 1500, 1800, 2500, 3300, 5000};
    return levels;
}

GroupLogicLevelWidget::GroupLogicLevelWidget(hw::device_t family, std::vector<group_names> groups,
                                             const QString& logPrefix, QWidget* parent)
    : GroupLogicLevelWidget(family, std::move(groups), defaultLevelChoices(), logPrefix, parent)
{}

GroupLogicLevelWidget::GroupLogicLevelWidget(hw::device_t family, std::vector<group_names> groups,
                                             std::vector<level_choice> choices, const QString& logPrefix,
                                             QWidget* parent)
    : DeviceFormPopup(family, parent), names_(std::move(groups)), choices_list_(std::move(choices)),
      logPrefix_(logPrefix), tab_(new Vel_widgets::Vel_tab(this)), stack_(new QStackedWidget(this))
{
    // Filled before the pages are built, because the loop below creates one radio button per entry
    // and uses the entry's index as button id.
    for (const level_choice& choice : choices_list_) {
        values_.push_back(choice.value);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleLabel());
    auto* row = new QHBoxLayout;
    row->addWidget(tab_);
    row->addWidget(stack_);
    layout->addLayout(row, 1);
    layout->addLayout(buttonRow());

    for (std::size_t g = 0; g < names_.size(); ++g) {
        auto item =
            std::make_shared<Vel_widgets::Vel_tab_item_textonly>(tab_, static_cast<int>(g), QString());
        items_.push_back(item);
        tab_->addItem(item);
        auto* page = new QWidget(stack_);
        auto* column = new QVBoxLayout(page);
        auto* buttons = new QButtonGroup(page);
        buttons->setExclusive(true);
        QVector<Vel_widgets::Vel_radiobutton*> radios;
        for (int id = 0; id < static_cast<int>(values_.size()); ++id) {
            auto* radio = new Vel_widgets::Vel_radiobutton(page, QString());
            buttons->addButton(radio, id);
            column->addWidget(radio);
            radios << radio;
        }
        column->addStretch();
        stack_->addWidget(page);
        buttonGroups_ << buttons;
        choices_ << radios;
    }
    connect(tab_, &Vel_widgets::Vel_tab::itemSelected, stack_, &QStackedWidget::setCurrentIndex);
    // Comes last because it indexes items_ and choices_. During construction a virtual call does
    // not reach a derived class, so this path must not come to need storedLevels or writeLevels,
    // which are pure virtual here.
    retranslate();
}

GroupLogicLevelWidget::~GroupLogicLevelWidget() = default;

Vel_widgets::Vel_radiobutton* GroupLogicLevelWidget::choice(int group, int id) const
{
    return choices_.at(group).at(id);
}

void GroupLogicLevelWidget::retranslate()
{
    titleLabel()->setText(tr("Configure logic level"));
    for (std::size_t g = 0; g < names_.size(); ++g) {
        items_[g]->setText(tr(names_[g].tabText));
        items_[g]->setLogName(names_[g].tabLogName);
        const QVector<Vel_widgets::Vel_radiobutton*>& radios = choices_.at(static_cast<int>(g));
        for (int id = 0; id < radios.size(); ++id) {
            const char* text = choices_list_[static_cast<std::size_t>(id)].text;
            radios.at(id)->setText(tr(text));
            // The log name takes the untranslated text, so it stays the same in every language,
            // for example the prefix ".../Logic_level/CH1-4" followed by "/1.2V".
            radios.at(id)->setLogName(names_[g].choicePrefix + QLatin1Char('/') + QLatin1String(text));
        }
    }
    tab_->optimizeSize();
    setButtonTexts(logPrefix_);
}

void GroupLogicLevelWidget::themeChanged()
{
    DeviceFormPopup::themeChanged();
    tab_->updateColors();
    for (const auto& radios : choices_) {
        for (Vel_widgets::Vel_radiobutton* radio : radios) {
            radio->updateColors();
        }
    }
}

void GroupLogicLevelWidget::actualise()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr) {
        return;
    }
    loaded_ = true;
    const std::vector<std::uint16_t> stored = storedLevels(*device);
    const std::vector<std::uint16_t>& offered = values_;
    for (int g = 0; g < buttonGroups_.size() && g < static_cast<int>(stored.size()); ++g) {
        // The position of the match is the button id: with the default choices a stored 1800 is
        // found at index 2 and checks "1.8V", while 1000 is not found and leaves the group without
        // a check.
        const auto found = std::find(offered.begin(), offered.end(), stored[static_cast<std::size_t>(g)]);
        if (found == offered.end()) {
            uncheckAll(buttonGroups_.at(g));
        } else {
            buttonGroups_.at(g)->button(static_cast<int>(found - offered.begin()))->setChecked(true);
        }
    }
}

void GroupLogicLevelWidget::showEvent(QShowEvent* event)
{
    // Reading the record on each show replaces choices that were clicked but not applied before
    // the popup was last closed.
    actualise();
    DeviceFormPopup::showEvent(event);
    tab_->setCurrentItem(0);
}

void GroupLogicLevelWidget::onApply()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr || !loaded_) {
        return;
    }
    levels chosen;
    for (QButtonGroup* buttons : buttonGroups_) {
        // checkedId() is -1 when nothing is checked, and that becomes an empty entry. With 3.3V
        // picked in the first group and none in the second, chosen is {3300, empty}, so the second
        // group keeps its stored level.
        const int id = buttons->checkedId();
        chosen.push_back(id < 0 ? std::optional<std::uint16_t>() : values_.at(static_cast<std::size_t>(id)));
    }
    writeLevels(*device, chosen);
    workspace()->get_ui()->update_elements();
    markWritten();
    emit onHide();
}
