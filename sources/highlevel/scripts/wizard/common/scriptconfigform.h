#pragma once

#include "features/scripting/gui_item.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class BrowseButton;
class QGridLayout;
class QLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QWidget;
class Workspace;

namespace script {
class base;
class gui;
} // namespace script

namespace Vel_widgets {
class Vel_contener;
class Vel_selectcontener;
class Vel_vtab;
} // namespace Vel_widgets

// The callbacks a wizard frame gives its script configuration pages: the
// add-page one creates the page of GUI page `page` (when it does not exist
// yet) and registers it; the remove-pages one removes every configuration
// page but the first.
namespace script_wizard {
using add_page_callback = std::function<void(Workspace*, std::uint64_t script_id, int library_row, int page)>;
using remove_pages_callback = std::function<void()>;
} // namespace script_wizard

// One GUI page of a script instance shown as a form on a wizard page (or,
// bare, the trigger form of a protocol trigger page): builds a widget per
// configuration item, reads the user's values back into the items, lets the
// script judge them and derives the instance's display name from the channel
// selectors. Values live in the script's GUI model, never in the widgets: the
// form is built afresh from the model each time. Each item has its own
// widgets, found by its place in the list: a script may give two items one id.
class ScriptConfigForm : public QObject
{
    Q_OBJECT

public:
    // titled: a title above the scrolled content; bare: the content alone.
    enum class frame { titled, bare };

    // Lays the title and the scrolled content out on the page.
    // with_directory_paths: whether directory-path items get a field.
    ScriptConfigForm(QWidget* page, Workspace* ws, int gui_page, bool with_directory_paths,
                     frame look = frame::titled);
    ~ScriptConfigForm() override;

    QLabel* title() const { return title_; }
    QWidget* content() const { return content_; }
    QScrollArea* scrollArea() const { return scroll_; }
    int guiPage() const { return gui_page_; }
    bool isLastPage() const { return last_page_; }

    // Page count and items: a page whose layout changed (or that held none)
    // is drawn afresh with the script's defaults, and its selectors left at
    // -1 get the channels 0, 1, 2... in order.
    void refreshItems(script::gui& model);
    // The item widgets and the closing rows. adding: selectors still at -1
    // take the next automatic channel.
    void build(script::base& instance, bool adding);
    // The widgets of a list of items (row = index in the list), then the
    // spacer that keeps them at the top; no author line.
    void buildItems(const std::vector<script::gui_item>& items, bool adding);
    // Destroys what build made.
    void destroy();

    struct read_back
    {
        std::vector<script::gui_item> items;
        // Channels of the selectors that name the instance, in item order.
        std::vector<std::uint64_t> counted_channels;
    };
    // The model's items with the widgets' values.
    read_back readValues(const script::gui& model) const;
    // Puts the value of the widget of the item built at `row` into the item,
    // for every kind but groups and containers (whose rule is the caller's);
    // items without a widget of their kind there keep their value.
    void readField(script::gui_item& it, std::size_t row) const;
    // Stores the items and asks the script; a refusal shows its text in the
    // "Configuration error" box. Returns whether the script accepted.
    bool storeAndEvaluate(script::gui& model, const std::vector<script::gui_item>& items);
    // The "Configuration error" box with the script's text, run modally.
    static void showConfigurationError(QWidget* parent, const QString& text);

    // The widget of the first item with that id ("combo" + id: an engineering
    // field's prefix box); null when the form has none.
    QWidget* field(const QString& id) const;
    // The widget of the item built at `row`, and the prefix box of an
    // engineering field there; null when it has none.
    QWidget* fieldAt(std::size_t row) const;
    QWidget* prefixAt(std::size_t row) const;

public slots:
    // Answers for the first item with that id (the channel: the first
    // selector with the id item_ch). The form's own buttons answer their item.
    void onBaudSelector(const QString& id, const QString& item_ch);
    void onUpdateBaudRate(const QString& id, const QString& baudrate);
    void onFileSave(const QString& id, const QString& path_file);
    void onFileLoad(const QString& id, const QString& path_file);
    void onDirectoryPath(const QString& id, const QString& path_directory);

signals:
    // True while a dialog of the form is open, false after it, for an owner
    // that lives in a bubble.
    void maintainThisBubbleShown(bool shown);

private:
    using item = script::gui_item;

    void add_item_combo_box(int row, const item* it);
    void add_item_baud_selector(int row, const item* it);
    void add_item_ch_selector(int row, const item* it, bool adding);
    void add_item_separator(int row, const item* it);
    void add_item_text_input(int row, const item* it);
    void add_item_info_label(int row, const item* it);
    void add_item_check_box(int row, const item* it);
    void add_item_file_save(int row, const item* it);
    void add_item_file_load(int row, const item* it);
    void add_item_directory_path(int row, const item* it);
    void add_item_new_tab(int row, const item* it);
    void add_item_selectable_containers_group(int row, const item* it);
    void add_item_container(int row, const item* it);
    void add_item_engineering_form_input_box(int row, const item* it);

    QLabel* make_label(const QString& caption);
    // A row of label and editor (stretch 1 and 2) at the top level or in
    // the item's tab or container.
    void place_labelled(int row, const item* it, QWidget* label, QWidget* editor);
    void place_labelled_box(int row, const item* it, QWidget* label, QWidget* box);
    // A widget across the three columns, or into the item's tab or container as is.
    void place_whole(int row, const item* it, QWidget* widget);
    QWidget* make_wrapper(const QList<QWidget*>& widgets, const QList<int>& stretches);
    // Adds to the tab or container named by the item's parent; false when none.
    bool add_to_parent(const item* it, QWidget* widget);
    bool add_layout_to_parent(const item* it, QLayout* layout);
    // A line edit with a browse button of the kind, in a holder widget.
    QWidget* make_path_box(int row, const item* it, BrowseButton* button);
    // The row of the first item with that id, or -1.
    int row_of(const QString& id) const;
    void register_field(int row, const item* it, QWidget* widget);
    QLineEdit* line_at(int row) const;
    void set_line_text(int row, const QString& text);
    // The baud-rate dialog for the item at `row` (id: its id), measuring the
    // channel of the selector at `channel_row`; the rate goes to that item.
    void choose_baud_rate(const QString& id, int row, int channel_row);
    void close_items();
    void add_author_line(const QString& author);
    template <typename T>
    T* keep(T* widget)
    {
        others_ << widget;
        return widget;
    }

    QWidget* page_;
    Workspace* ws_;
    int gui_page_;
    bool with_directory_paths_;
    bool last_page_ = true;
    int auto_channel_ = 0;
    // The row of the channel selector built last, or -1.
    int channel_row_ = -1;
    QLabel* title_;
    QScrollArea* scroll_;
    QWidget* content_;
    QGridLayout* grid_;
    QList<QPointer<Vel_widgets::Vel_vtab>> tabs_;
    QList<QPointer<Vel_widgets::Vel_contener>> containers_;
    QList<QPointer<Vel_widgets::Vel_selectcontener>> groups_;
    QList<QPointer<QWidget>> others_;
    // The widgets of each item, by its row in the list built.
    struct item_widgets
    {
        QString id;
        QPointer<QWidget> field;
        // An engineering field's prefix box.
        QPointer<QWidget> prefix;
    };
    std::vector<item_widgets> rows_;
};
