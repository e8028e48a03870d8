/*
 * Shows the items of one script GUI page as a scrolled form and copies what the user entered back
 * into the items. The normal path is refreshItems to bring the model's page up to date, build to
 * make the widgets, readValues to fetch a copy of the items with the widget contents, and
 * storeAndEvaluate to write them to the model and ask the script. The array rows_ links both
 * directions: its entry n holds the id and the input widgets of item n, so reading has to use the
 * same list that was built. Items name their tab, group or container by id, and the lookup sees
 * just what has been built so far, so a parent must come before its children in the list.
 */
#include "highlevel/scripts/wizard/common/scriptconfigform.h"

#include "features/scripting/base.h"
#include "features/scripting/gui.h"
#include "features/scripting/gui_form.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/scripts/wizard/common/baudratebutton.h"
#include "highlevel/scripts/wizard/common/baudratedialog.h"
#include "highlevel/scripts/wizard/common/browsebuttons.h"
#include "highlevel/scripts/wizard/common/scriptlinks.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/controls/vel_separator.h"
#include "vel_widgets/forms/vel_contener.h"
#include "vel_widgets/forms/vel_selectcontener.h"
#include "vel_widgets/sections/vel_vtab.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWizardPage>

namespace {

QFont form_font(int pixel_size)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(pixel_size);
    return font;
}

// The colours are read when the string is made. The constructor applies it once, so a form has the
// theme colours of the moment it was constructed.
QString form_style()
{
    using Vel_widgets::Vel_color;
    return QStringLiteral("border:none;background-color:%1;color:%2;")
        .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
             Vel_color::getColor(Vel_color::Role::Text).name());
}

// Turns an item's text value into an index. "2" gives 2; text that is no integer gives -1, the
// same number that stands for nothing chosen.
int form_index(const QString& value)
{
    bool ok = false;
    const int index = value.toInt(&ok);
    return ok ? index : -1;
}

constexpr int form_row_height = 35;

} // namespace

// The page is the Qt parent of both this object and the widgets, so the form goes when its page
// goes. The initialisers depend on the order in which the members are declared: content_ needs
// scroll_ as its parent, and grid_ needs content_.
ScriptConfigForm::ScriptConfigForm(QWidget* page, Workspace* ws, int gui_page, bool with_directory_paths,
                                   frame look)
    : QObject(page), page_(page), ws_(ws), gui_page_(gui_page), with_directory_paths_(with_directory_paths),
      title_(new QLabel(page)), scroll_(new QScrollArea(page)), content_(new QWidget(scroll_)),
      grid_(new QGridLayout(content_))
{
    auto* layout = new QVBoxLayout(page);
    title_->setFont(form_font(18));
    // The title names the script as its file does.
    title_->setTextFormat(Qt::PlainText);
    if (look == frame::titled) {
        layout->addWidget(title_);
        layout->addSpacing(20);
    } else {
        // The bare form leaves the title out of the layout but keeps the label, so title() still
        // returns a valid pointer. Unhidden, it would appear unplaced on top of the page.
        title_->hide();
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(scroll_);
    layout->addLayout(row, 1);

    // The content follows the width of the viewport, which matters because the horizontal scroll
    // bar is switched off below.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area takes ownership of the new bar and deletes the one it had.
    scroll_->setVerticalScrollBar(new Vel_widgets::Vel_scrollbar(scroll_));
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setBackgroundRole(QPalette::NoRole);
    scroll_->setWidget(content_);
    // Tab goes to the fields; the form scrolls to the one that has the focus.
    scroll_->setFocusPolicy(Qt::NoFocus);
    content_->setFont(form_font(14));
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);

    page->setStyleSheet(form_style());
    content_->setStyleSheet(form_style());
}

// Nothing to free here: the widgets belong to the page through their Qt parents.
ScriptConfigForm::~ScriptConfigForm() = default;

// Brings the model's page up to date before a build. When the model reports that no redraw is
// needed, its items and their values stay untouched.
void ScriptConfigForm::refreshItems(script::gui& model)
{
    // Pages count from 0, so with 3 pages the form for page 2 is the last. This is set ahead of
    // the early return, so it follows a changed page count even when this page is not redrawn.
    last_page_ = model.get_n_pages() - 1 == gui_page_;
    if (!model.redraw_page(gui_page_))
        return;
    model.draw_page(gui_page_);
    std::vector<item> items = model.get_items(gui_page_);
    // Counts just the selectors that are unset: values -1, 5, -1 become 0, 5, 1. The remainder
    // keeps the numbers within 0 to 255, so the 257th unset selector starts at 0 again.
    int counter = 0;
    for (item& each : items) {
        if (each.kind == item::ch_selector && each.value.toInt() == -1)
            each.value = QString::number(counter++ % 256);
    }
    // The loop changed a local copy, so the channels reach the model through this call.
    model.set_items(items, gui_page_);
}

// Can be called repeatedly, since the previous widgets are removed first. The author line comes
// last because it takes its place from the rows that buildItems has closed.
void ScriptConfigForm::build(script::base& instance, bool adding)
{
    destroy();
    buildItems(instance.get_gui().get_items(gui_page_), adding);
    add_author_line(instance.get_descriptor().author_name);
}

// Does not remove earlier widgets; call destroy first when the form already holds some. Each
// item's list index is also its grid row, so a nested item leaves its own grid row empty, which
// takes no height.
void ScriptConfigForm::buildItems(const std::vector<script::gui_item>& items, bool adding)
{
    auto_channel_ = 0;
    channel_row_ = -1;
    // One entry for each item, made before the loop because register_field writes by index. Items
    // without an input widget, such as separators, keep an empty entry, and readField then leaves
    // their value alone.
    rows_.assign(items.size(), item_widgets());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int row = static_cast<int>(i);
        const item* it = &items[i];
        switch (it->kind) {
        case item::combo_box: add_item_combo_box(row, it); break;
        case item::baud_selector: add_item_baud_selector(row, it); break;
        case item::ch_selector: add_item_ch_selector(row, it, adding); break;
        case item::separator: add_item_separator(row, it); break;
        case item::text_input: add_item_text_input(row, it); break;
        case item::info_label: add_item_info_label(row, it); break;
        case item::check_box: add_item_check_box(row, it); break;
        case item::file_save: add_item_file_save(row, it); break;
        case item::file_load: add_item_file_load(row, it); break;
        case item::tab: add_item_new_tab(row, it); break;
        case item::containers_group: add_item_selectable_containers_group(row, it); break;
        case item::container: add_item_container(row, it); break;
        case item::engineering_input: add_item_engineering_form_input_box(row, it); break;
        case item::directory_path:
            // Without a field the entry in rows_ stays empty, so the path in the model survives a
            // read and store.
            if (with_directory_paths_)
                add_item_directory_path(row, it);
            break;
        default: break; // hidden fields keep their value and show nothing
        }
    }
    // A group sized its page when the container came, before the items it
    // holds: size it again to the page it shows.
    for (const auto& group : groups_) {
        if (group)
            group->onCurrentIndexChanged(group->getIndex());
    }
    close_items();
}

// Adds a spacer and, below it, an empty row that takes the spare height. With five top-level items
// in rows 0 to 4, the spacer goes to row 5 and the stretch to row 6.
void ScriptConfigForm::close_items()
{
    // Taken before the spacer is added. The second rowCount call below counts the spacer's row too
    // and so gives the next free one.
    const int row = grid_->rowCount();
    grid_->addItem(new QSpacerItem(150, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), row, 0, 1, 3);
    grid_->setRowStretch(grid_->rowCount(), 1);
}

void ScriptConfigForm::add_author_line(const QString& author)
{
    // Below the stretched row that close_items left last.
    const int row = grid_->rowCount();
    // Setting a stretch on a row also makes the grid count it. In the example of five items,
    // rowCount is now 7, so the line goes to row 7 and the text to row 8.
    grid_->addWidget(keep(new Vel_widgets::Vel_separator(1, content_)), row, 0, 1, 3);
    auto* label =
        keep(new QLabel(Vel_widgets::inertRichText(tr("Script written by %1").arg(author)), content_));
    label->setFont(form_font(14));
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    label->setWordWrap(true);
    // The label does not open links by itself; it reports them, and script_links decides.
    connect(label, &QLabel::linkActivated, this, [this](const QString& link) { script_links::open(link, page_); });
    grid_->addWidget(label, row + 1, 0, 1, 3);
}

// Removes widgets in two steps: first the tracked ones, inputs before the tabs, containers and
// groups that may hold them, then whatever the grid still contains. The lists hold QPointers,
// which turn null when a parent has already deleted its child, and deleting null does nothing.
void ScriptConfigForm::destroy()
{
    // A widget that went with its parent is not destroyed twice.
    auto drop = [](auto& list) {
        for (int i = list.size() - 1; i >= 0; --i)
            delete list.at(i).data();
        list.clear();
    };
    drop(others_);
    drop(tabs_);
    drop(containers_);
    drop(groups_);
    // Wrappers and path holders are not in the tracked lists, so those at the top level are
    // deleted here through their layout item. Spacers and nested layouts have no widget, and for
    // them just the item is deleted.
    while (QLayoutItem* layout_item = grid_->takeAt(0)) {
        delete layout_item->widget();
        delete layout_item;
    }
    rows_.clear();
    channel_row_ = -1;
    // A fresh grid: an old one keeps its row count and row stretches.
    delete grid_;
    // A widget accepts one layout at a time, so the old grid has to be gone before this one is
    // installed. The margins and spacing set in the constructor went with it and are set again.
    grid_ = new QGridLayout(content_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
}

QLabel* ScriptConfigForm::make_label(const QString& caption)
{
    // A script's captions may carry markup, never what would load a file.
    auto* label = keep(new QLabel(Vel_widgets::inertRichText(caption), content_));
    label->setFont(form_font(14));
    return label;
}

// Puts widgets side by side in a row of fixed height. The layout reparents them to the wrapper,
// which the caller must place, since keep does not track it. A widget without a matching stretch
// gets 0.
QWidget* ScriptConfigForm::make_wrapper(const QList<QWidget*>& widgets, const QList<int>& stretches)
{
    auto* wrapper = new QWidget(content_);
    wrapper->setFixedHeight(form_row_height);
    auto* box = new QHBoxLayout(wrapper);
    box->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < widgets.size(); ++i)
        box->addWidget(widgets.at(i), stretches.value(i, 0));
    return wrapper;
}

// Tabs are searched before containers, so a tab wins when both carry the same id, and among equals
// the one built first. On false the widget has not been placed.
bool ScriptConfigForm::add_to_parent(const item* it, QWidget* widget)
{
    for (const auto& tab : tabs_) {
        if (tab && tab->getName() == it->parent_id) {
            tab->addWidget(widget);
            return true;
        }
    }
    for (const auto& container : containers_) {
        if (container && container->getName() == it->parent_id) {
            container->addWidget(widget);
            return true;
        }
    }
    return false;
}

// Same search as add_to_parent, for a captioned separator, which is a layout and not a widget. On
// false the caller still owns the layout.
bool ScriptConfigForm::add_layout_to_parent(const item* it, QLayout* layout)
{
    for (const auto& tab : tabs_) {
        if (tab && tab->getName() == it->parent_id) {
            tab->addLayout(layout);
            return true;
        }
    }
    for (const auto& container : containers_) {
        if (container && container->getName() == it->parent_id) {
            container->addLayout(layout);
            return true;
        }
    }
    return false;
}

// An empty parent id means the top level, where the label takes column 0 and the editor columns 1
// and 2. Inside a tab or container both share one wrapper with stretches 1 and 2, so of 300 pixels
// the label gets about 100.
void ScriptConfigForm::place_labelled(int row, const item* it, QWidget* label, QWidget* editor)
{
    if (it->parent_id.isEmpty()) {
        grid_->addWidget(label, row, 0);
        grid_->addWidget(make_wrapper({editor}, {1}), row, 1, 1, 2);
    } else if (!add_to_parent(it, make_wrapper({label, editor}, {1, 2}))) {
        qDebug() << "No tab or container" << it->parent_id << "for" << it->id;
    }
}

// Differs from place_labelled at the top level alone: the box has its own layout already, so it
// goes into the grid without a wrapper.
void ScriptConfigForm::place_labelled_box(int row, const item* it, QWidget* label, QWidget* box)
{
    if (it->parent_id.isEmpty()) {
        grid_->addWidget(label, row, 0);
        grid_->addWidget(box, row, 1, 1, 2);
    } else if (!add_to_parent(it, make_wrapper({label, box}, {1, 2}))) {
        qDebug() << "No tab or container" << it->parent_id << "for" << it->id;
    }
}

void ScriptConfigForm::place_whole(int row, const item* it, QWidget* widget)
{
    if (it->parent_id.isEmpty())
        grid_->addWidget(widget, row, 0, 1, 3);
    else if (!add_to_parent(it, widget))
        qDebug() << "No tab or container" << it->parent_id << "for" << it->id;
}

void ScriptConfigForm::add_item_combo_box(int row, const item* it)
{
    auto* combo = keep(new Vel_widgets::Vel_combobox(content_));
    combo->addItems(it->entries);
    combo->setCurrentIndex(form_index(it->value));
    // An index outside the list leaves nothing selected, for example 7 with three entries, and the
    // first entry is taken instead. A box without entries stays at -1.
    if (combo->currentIndex() < 0 && combo->count() > 0)
        combo->setCurrentIndex(0);
    register_field(row, it, combo);
    place_labelled(row, it, make_label(it->caption), combo);
}

void ScriptConfigForm::add_item_baud_selector(int row, const item* it)
{
    auto* label = make_label(it->caption);
    auto* edit = keep(new Vel_widgets::Vel_lineedit(content_, it->value));
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    // The channel to measure: the one chosen in the selector above the field.
    const int channel_row = channel_row_;
    const QString channel_id =
        channel_row < 0 ? QString() : rows_.at(static_cast<std::size_t>(channel_row)).id;
    auto* button = keep(new BaudRateButton(content_, it->id, channel_id, tr("Auto detect")));
    // The measured rate goes to this item's field, whatever other item has its id.
    const QString id = it->id;
    connect(button, &BaudRateButton::clicked, this,
            [this, id, row, channel_row] { choose_baud_rate(id, row, channel_row); });
    register_field(row, it, edit);
    // At the top level the button needs column 2 for itself, so the edit takes column 1 alone and
    // place_labelled does not fit.
    if (it->parent_id.isEmpty()) {
        grid_->addWidget(label, row, 0);
        grid_->addWidget(make_wrapper({edit}, {1}), row, 1);
        grid_->addWidget(button, row, 2);
    } else {
        add_to_parent(it, make_wrapper({label, edit, button}, {1, 1, 1}));
    }
}

void ScriptConfigForm::add_item_ch_selector(int row, const item* it, bool adding)
{
    ComboBoxChannels* selector = ws_->get_ui()->new_channels_combobox(-1, content_, Workspace_UI::all);
    keep(selector);
    // Baud fields further down the list refer to this selector until the next one is built.
    channel_row_ = row;
    int channel = form_index(it->value);
    // When adding, values -1, 2, -1 give the channels 0, 2, 1. Text that is no number counts as
    // unset too, since form_index returns -1 for it.
    if (adding && channel == -1)
        channel = auto_channel_++;
    selector->setCurrentChannel(channel);
    // If the wanted channel left no row selected, the first one is taken, provided the list has
    // any.
    if (selector->currentIndex() < 0 && selector->count() > 0)
        selector->setCurrentIndex(0);
    register_field(row, it, selector);
    place_labelled(row, it, make_label(it->caption), selector);
}

void ScriptConfigForm::add_item_separator(int row, const item* it)
{
    auto* line = keep(new Vel_widgets::Vel_separator(1, content_));
    if (it->caption.isEmpty()) {
        place_whole(row, it, line);
        return;
    }
    auto* label = make_label(it->caption);
    label->setFont(form_font(18));
    // The layout has no owner until the grid or a parent accepts it, so it is deleted when the
    // parent is not found. The label and the line belong to content_ and are tracked by keep, so
    // destroy still removes them.
    auto* box = new QHBoxLayout;
    box->addWidget(label, 0);
    box->addWidget(line, 1);
    if (it->parent_id.isEmpty())
        grid_->addLayout(box, row, 0, 1, 3);
    else if (!add_layout_to_parent(it, box))
        delete box;
}

void ScriptConfigForm::add_item_text_input(int row, const item* it)
{
    auto* edit = keep(new Vel_widgets::Vel_lineedit(content_, it->value));
    register_field(row, it, edit);
    place_labelled(row, it, make_label(it->caption), edit);
}

void ScriptConfigForm::add_item_info_label(int row, const item* it)
{
    auto* info = keep(new Vel_widgets::Vel_infobox(content_, Vel_widgets::inertRichText(it->caption)));
    info->setWordWrap(true);
    // Script texts come from downloaded files: links go through the checked opener.
    info->setOpenExternalLinks(false);
    connect(info, &QLabel::linkActivated, this, [this](const QString& link) { script_links::open(link, page_); });
    place_whole(row, it, info);
}

void ScriptConfigForm::add_item_check_box(int row, const item* it)
{
    auto* check = keep(new Vel_widgets::Vel_checkbox(content_, it->caption, false));
    check->setChecked(script::gui_form::is_on(it->value));
    register_field(row, it, check);
    // The wrapper gives the check box the same height as the other rows.
    place_whole(row, it, make_wrapper({check}, {1}));
}

// Builds the edit and button pair shared by the save, load and directory items. The caller has
// already passed the button to keep; here it moves from content_ into the holder, so it is laid
// out there. The edit is the registered field, so the path is read back as plain text.
QWidget* ScriptConfigForm::make_path_box(int row, const item* it, BrowseButton* button)
{
    auto* holder = new QWidget(content_);
    auto* box = new QHBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    auto* edit = keep(new Vel_widgets::Vel_lineedit(holder, it->value));
    button->setParent(holder);
    box->addWidget(edit, 1);
    box->addWidget(button, 0);
    register_field(row, it, edit);
    // The chosen path goes to this item's field, whatever other item has its id.
    connect(button, &BrowseButton::clicked, this,
            [this, row](const QString&, const QString& path) { set_line_text(row, path); });
    // Signal to signal: what the button reports about its dialog is passed on unchanged to the
    // owner of the form.
    connect(button, &BrowseButton::maintainThisBubbleShown, this, &ScriptConfigForm::maintainThisBubbleShown);
    return holder;
}

void ScriptConfigForm::add_item_file_save(int row, const item* it)
{
    auto* button = keep(new SaveButton(it->id, it->extension, content_));
    place_labelled_box(row, it, make_label(it->caption), make_path_box(row, it, button));
}

void ScriptConfigForm::add_item_file_load(int row, const item* it)
{
    auto* button = keep(new LoadButton(it->id, it->extension, content_));
    place_labelled_box(row, it, make_label(it->caption), make_path_box(row, it, button));
}

void ScriptConfigForm::add_item_directory_path(int row, const item* it)
{
    auto* button = keep(new PathButton(it->id, content_));
    place_labelled_box(row, it, make_label(it->caption), make_path_box(row, it, button));
}

void ScriptConfigForm::add_item_new_tab(int row, const item* it)
{
    auto* tab = new Vel_widgets::Vel_vtab(content_, it->id, it->caption);
    tab->setExpanded(script::gui_form::is_on(it->value));
    // Placed before it joins tabs_, so a tab whose parent id equals its own id cannot be put
    // inside itself.
    place_whole(row, it, tab);
    tabs_ << tab;
    register_field(row, it, tab);
}

void ScriptConfigForm::add_item_selectable_containers_group(int row, const item* it)
{
    auto* group =
        new Vel_widgets::Vel_selectcontener(content_, it->id, Vel_widgets::inertRichText(it->caption));
    place_whole(row, it, group);
    // From here on, containers further down the list can find the group by its name. The group
    // joins its list and not others_, so destroy deletes it after the inputs.
    groups_ << group;
    register_field(row, it, group);
}

// Registers no field: whether a container is selected is read from its group's index, so the row
// is not needed.
void ScriptConfigForm::add_item_container(int, const item* it)
{
    auto* container = new Vel_widgets::Vel_contener(it->id, content_);
    // Listed before the group is searched for, so items that name this container as their parent
    // find it even when no group matches.
    containers_ << container;
    for (const auto& group : groups_) {
        if (group && group->getName() == it->parent_id) {
            // The last argument marks the container as the selected one. It is true for "true" in
            // upper or lower case and false for other text, including "1".
            group->addContener(container, it->caption,
                               it->value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0);
            return;
        }
    }
    qDebug() << "====================================== Didn't find container group" << it->parent_id;
}

// One item with two inputs: the mantissa holds the typed number and the value holds the index of
// the prefix. With entries k and M and unit Hz the box offers kHz and MHz, and value "1" selects
// MHz.
void ScriptConfigForm::add_item_engineering_form_input_box(int row, const item* it)
{
    auto* label = make_label(it->caption);
    label->setFixedHeight(form_row_height);
    auto* holder = new QWidget(content_);
    auto* box = new QHBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    auto* edit = keep(new Vel_widgets::Vel_lineedit(holder, it->mantissa));
    // Takes digits with at most one decimal point or comma: 1.5, 1,5 and .5 fit, 1.2.3 does not.
    // An empty field fits as well.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*[.,]?[0-9]*")), edit));
    auto* combo = keep(new Vel_widgets::Vel_combobox(holder));
    for (const QString& prefix : it->entries)
        combo->addItem(prefix + it->unit);
    combo->setCurrentIndex(form_index(it->value));
    if (combo->currentIndex() < 0 && combo->count() > 0)
        combo->setCurrentIndex(0);
    box->addWidget(edit, 1);
    box->addWidget(combo, 0);
    register_field(row, it, edit);
    // The edit is the row's main field; the box goes into a slot of its own so that readField can
    // fetch both parts.
    rows_.at(row).prefix = combo;
    place_labelled_box(row, it, label, holder);
}

// Works on a copy of the model's items, so the model keeps its old values until storeAndEvaluate
// is called with the result.
ScriptConfigForm::read_back ScriptConfigForm::readValues(const script::gui& model) const
{
    read_back result;
    result.items = model.get_items(gui_page_);
    std::vector<item>& items = result.items;
    for (std::size_t row = 0; row < items.size(); ++row) {
        item& it = items[row];
        switch (it.kind) {
        case item::containers_group:
            if (auto* group = qobject_cast<Vel_widgets::Vel_selectcontener*>(fieldAt(row)))
                it.value = QStringLiteral("AUTO") + QString::number(group->getIndex());
            break;
        case item::container: {
            // Groups come before their containers, so the group's value is new.
            const item* group = script::gui_form::find_item(items, it.parent_id);
            // The kind is checked because ids may repeat and the item found need not be a group.
            const bool selected = group != nullptr && group->kind == item::containers_group &&
                                  group->entries.contains(it.id) && group->value == it.id;
            it.value = selected ? QStringLiteral("true") : QStringLiteral("false");
            break;
        }
        default:
            readField(it, row);
            break;
        }
    }
    // A second pass, because selector_counts is given the whole list and must see the values just
    // read, also those of items after the selector.
    for (const item& it : items) {
        if (it.kind == item::ch_selector && script::gui_form::selector_counts(items, it, true))
            result.counted_channels.push_back(static_cast<std::uint64_t>(it.value.toLongLong()));
    }
    return result;
}

// Matches an item by position and then by id. Each cast gives null when the widget is gone or of
// another type, and the item then keeps the value it came with.
void ScriptConfigForm::readField(item& it, std::size_t row) const
{
    // Widgets built for another list say nothing of this item.
    if (row >= rows_.size() || rows_[row].id != it.id)
        return;
    QWidget* widget = rows_[row].field;
    switch (it.kind) {
    case item::combo_box:
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            it.value = QString::number(combo->currentIndex());
        break;
    case item::directory_path:
        // No field was built for the path in this case, so the stored one is kept.
        if (!with_directory_paths_)
            break;
        [[fallthrough]];
    case item::baud_selector:
    case item::text_input:
    case item::file_save:
    case item::file_load:
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            it.value = edit->text();
        break;
    case item::ch_selector:
        // The channel number, not the row: the list may skip channels.
        if (auto* selector = qobject_cast<ComboBoxChannels*>(widget))
            it.value = QString::number(selector->currentk());
        break;
    case item::check_box:
        if (auto* check = qobject_cast<QAbstractButton*>(widget))
            it.value = check->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case item::tab:
        if (auto* tab = qobject_cast<Vel_widgets::Vel_vtab*>(widget))
            it.value = tab->isExpanded() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case item::engineering_input:
        // The counterpart of add_item_engineering_form_input_box: the index goes to the value and
        // the text to the mantissa. The two are read independently of each other.
        if (auto* combo = qobject_cast<QComboBox*>(rows_[row].prefix))
            it.value = QString::number(combo->currentIndex());
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            it.mantissa = edit->text();
        break;
    default: break;
    }
}

// The items are stored before the script judges them, so the model keeps the entered values even
// when the script refuses them. An empty error text means accepted.
bool ScriptConfigForm::storeAndEvaluate(script::gui& model, const std::vector<script::gui_item>& items)
{
    model.set_items(items, gui_page_);
    const QString err = model.eval(gui_page_);
    if (err.isEmpty()) {
        qDebug() << "script evaluate gui is ok";
        return true;
    }
    qDebug() << "script evaluate error :" << err;
    showConfigurationError(page_, err);
    return false;
}

void ScriptConfigForm::showConfigurationError(QWidget* parent, const QString& text)
{
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Warning, tr("Configuration error"), text);
    // The script's own judgement, shown as it words it.
    box.setTextFormat(Qt::PlainText);
    // The flags are passed along because setParent without them would drop the window type and
    // embed the box in the parent. The box lives on the stack, which works because exec returns
    // after it has closed.
    box.setParent(parent, box.windowFlags());
    box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Ok")),
                  QMessageBox::AcceptRole);
    box.exec();
}

// Skips rows without a live widget, so a label or separator with the same id does not hide a later
// input.
int ScriptConfigForm::row_of(const QString& id) const
{
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].field && rows_[row].id == id)
            return static_cast<int>(row);
    }
    return -1;
}

// The row must lie within the list being built; at() throws otherwise. The prefix slot is not
// touched.
void ScriptConfigForm::register_field(int row, const item* it, QWidget* widget)
{
    item_widgets& place = rows_.at(static_cast<std::size_t>(row));
    place.id = it->id;
    place.field = widget;
}

QWidget* ScriptConfigForm::field(const QString& id) const
{
    const int row = row_of(id);
    if (row >= 0)
        return rows_[static_cast<std::size_t>(row)].field;
    // A plain id is tried first, so an item really called "combofreq" wins. Otherwise the five
    // letters are cut off and the prefix box of "freq" is returned, or null when that item has
    // none.
    if (id.startsWith(QLatin1String("combo"))) {
        const int engineering = row_of(id.mid(5));
        if (engineering >= 0)
            return rows_[static_cast<std::size_t>(engineering)].prefix;
    }
    return nullptr;
}

QWidget* ScriptConfigForm::fieldAt(std::size_t row) const
{
    return row < rows_.size() ? rows_[row].field.data() : nullptr;
}

QWidget* ScriptConfigForm::prefixAt(std::size_t row) const
{
    return row < rows_.size() ? rows_[row].prefix.data() : nullptr;
}

// Gives null for a negative row, a row past the end, a deleted widget or one that is not a line
// edit, so callers can pass the result of row_of unchecked.
QLineEdit* ScriptConfigForm::line_at(int row) const
{
    return row < 0 ? nullptr : qobject_cast<QLineEdit*>(fieldAt(static_cast<std::size_t>(row)));
}

// An id without a field still opens the dialog, but the chosen rate then has nowhere to go and is
// dropped.
void ScriptConfigForm::onBaudSelector(const QString& id, const QString& item_ch)
{
    choose_baud_rate(id, row_of(id), item_ch.isEmpty() ? -1 : row_of(item_ch));
}

// The channel is read when the dialog opens, not when the form is built, so a selection changed
// since then counts. Without a selector it stays -1.
void ScriptConfigForm::choose_baud_rate(const QString& id, int row, int channel_row)
{
    int channel = -1;
    if (channel_row >= 0) {
        if (auto* selector = qobject_cast<ComboBoxChannels*>(fieldAt(static_cast<std::size_t>(channel_row))))
            channel = selector->currentk();
    }
    auto* dialog = new BaudRateDialog(ws_, id, channel, nullptr);
    // The dialog has no parent and deletes itself on closing, so the pointer must not be used
    // after exec.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &BaudRateDialog::baudRateSelect, this,
            [this, row](const QString&, const QString& baudrate) { set_line_text(row, baudrate); });
    // Sent before exec blocks and again with false after it, so the owner is told for the whole
    // time the dialog is open.
    emit maintainThisBubbleShown(true);
    dialog->exec();
    emit maintainThisBubbleShown(false);
}

void ScriptConfigForm::set_line_text(int row, const QString& text)
{
    // A cancelled dialog hands back an empty path: the field keeps its text.
    if (text.isEmpty())
        return;
    if (QLineEdit* edit = line_at(row))
        edit->setText(text);
}

// An unknown id gives row -1, for which line_at returns null, so the call changes nothing. The
// three slots below work the same way.
void ScriptConfigForm::onUpdateBaudRate(const QString& id, const QString& baudrate)
{
    set_line_text(row_of(id), baudrate);
}

void ScriptConfigForm::onFileSave(const QString& id, const QString& path_file)
{
    set_line_text(row_of(id), path_file);
}

void ScriptConfigForm::onFileLoad(const QString& id, const QString& path_file)
{
    set_line_text(row_of(id), path_file);
}

// When directory paths are switched off, such an item has no field, so row_of passes over it.
void ScriptConfigForm::onDirectoryPath(const QString& id, const QString& path_directory)
{
    set_line_text(row_of(id), path_directory);
}
