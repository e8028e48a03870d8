#pragma once

#include "features/scripting/console.h"
#include "features/scripting/gui_item.h"
#include "features/scripting/kind.h"
#include "features/scripting/source.h"

#include <QScriptValue>
#include <QString>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class QDataStream;

namespace script {

class engine;

// The configuration pages of one script instance. The script's drawing
// function fills them through the gui_add_ API slots; the windows show the
// items, write the user's entries back and ask the script to evaluate them.
// Page -1 stands for every page.
class gui
{
public:
    using item = gui_item;

    gui(engine& my_engine, script::kind k, const script::source& src, const script::console& con);

    int get_n_pages();
    void draw_page(int page);
    // Whether drawing the page again would change its layout; the page keeps its items.
    bool redraw_page(int page);
    // The script's verdict on the entries: empty when they are accepted.
    QString eval(int page);

    std::vector<item> get_items(int page) const;
    void set_items(const std::vector<item>& items, int page);
    void add_items(const std::vector<item>& items);
    void clear_page(int page);
    QScriptValue get_value(const QString& id) const;
    // The first item with that id, or an empty item.
    item get_item(const QString& id) const;

    // Appends another script's page to the page being drawn.
    void import_from_decoder(const QString& script_file_name);
    void import_from_trigger(const QString& script_file_name);
    void import_from_builder(const QString& script_file_name);

    // Behind the API slots, while the drawing function runs.
    void add_combo_box(const QString& id, const QString& caption);
    void add_item_to_combo_box(const QString& text, bool is_selected);
    void add_baud_selector(const QString& id, const QString& caption, int default_value);
    void add_ch_selector(const QString& id, const QString& caption, const QString& new_channel_name,
                         int default_value);
    void add_separator(const QString& title);
    void add_text_input(const QString& id, const QString& caption, const QString& default_value);
    void add_info_label(const QString& text);
    void add_check_box(const QString& id, const QString& caption, bool is_checked);
    void add_file_save(const QString& id, const QString& caption, const QString& extension);
    void add_file_load(const QString& id, const QString& caption, const QString& extension);
    void add_directory_path(const QString& id, const QString& caption);
    void add_new_tab(const QString& caption, bool is_expanded);
    void end_tab();
    void add_hidden_field(const QString& id, const QString& value);
    void add_hidden_field(const QString& id, int value);
    void set_hidden_field(const QString& id, const QString& value);
    void set_hidden_field(const QString& id, int value);
    void add_new_selectable_containers_group(const QString& id, const QString& caption);
    void end_selectable_containers_group();
    void add_new_container(const QString& caption, bool is_selected);
    void end_container();
    void add_engineering_form_input_box(const QString& id, const QString& caption, double min_value,
                                        double max_value, double default_value, const QString& unit);

    // Version, then the item list.
    friend QDataStream& operator<<(QDataStream& stream, const gui& g);
    friend QDataStream& operator>>(QDataStream& stream, gui& g);

    static constexpr std::uint32_t page_call_limit_ms = 10000;
    static constexpr std::uint32_t import_call_limit_ms = 1000;
    // Pages imported inside one another, at most: every level holds a thread.
    static constexpr std::size_t max_import_depth = 8;

private:
    enum class open_type : std::int32_t { tab = 1, container = 2, group = 3 };

    void add_item(item it, bool automatic_id);
    bool inside_group() const;
    // Adds an ordinary element, unless a containers group is open.
    void add_element(item it);
    void pop_open(open_type type);
    void import_page(const QString& script_file_name, const QString& draw_function, const QString& failure);

    // A page function of a script file, as the chain of pages being drawn
    // or imported holds it. The file is known by its device and inode, so
    // that a link (symbolic or hard) to a file is that file; by its cleaned
    // path only when there is no such file.
    struct page_function
    {
        QString path;
        bool identified = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        QString function;
        bool operator==(const page_function& other) const
        {
            const bool same_file = identified && other.identified
                                       ? device == other.device && inode == other.inode
                                       : path == other.path;
            return same_file && function == other.function;
        }
    };
    static page_function page_of(const script::source& source, const QString& function);
    // Puts the page on the chain, unless it is there already or the chain
    // is as deep as it may go; false then.
    bool enter_page(const page_function& page);
    void leave_page(const page_function& page);

    mutable std::mutex mutex;
    std::vector<item> items;
    std::vector<std::pair<open_type, QString>> container_stack;
    std::int32_t auto_id_counter = 0;
    engine& my_engine;
    script::kind kind;
    QString draw_function;
    QString eval_function;
    QString n_pages_function;
    script::source src;
    const script::console& console;
    std::int32_t current_page = -1;
    // The page being drawn and the pages it imports, each inside the one
    // before; under `mutex`.
    std::vector<page_function> page_chain;
};

} // namespace script
