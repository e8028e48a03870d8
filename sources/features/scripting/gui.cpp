/*
 * Builds the pages of a script's user interface by running the script's page functions on its
 * engine, and keeps the result as one flat list of items. Calls that add elements stamp them with
 * current_page, and the stack of open tabs, groups and containers gives them their parent. Values
 * are kept as text and turned into script values by the item's kind when read. A page can import
 * another script's page, which runs on a temporary engine while a chain of the pages being drawn
 * stops endless imports. The whole list can be written to and read from a data stream.
 */
#include "features/scripting/gui.h"

#include "features/scripting/engine.h"
#include "global/textformat/engineering_notation.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include <sys/stat.h>

namespace script {

namespace {

// Written ahead of the items. Reading accepts exactly this number, so changing it makes streams
// written before unreadable.
constexpr std::int32_t gui_version = 0;

// Accepts any text that contains the word in any case, so both the "True" of bool_text and a
// lower-case "true" count.
bool reads_true(const QString& value)
{
    return value.contains(QStringLiteral("true"), Qt::CaseInsensitive);
}

QString bool_text(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Compares item by item in list order, so the same items in another order are a different layout.
// Values take no part.
bool same_layout(const std::vector<gui_item>& a, const std::vector<gui_item>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const gui_item& x = a[i];
        const gui_item& y = b[i];
        if (x.caption != y.caption || x.entries != y.entries || x.new_channel_name != y.new_channel_name ||
            x.id != y.id || x.parent_id != y.parent_id || x.kind != y.kind || x.page != y.page)
            return false;
    }
    return true;
}

bool on_page(const gui_item& it, int page)
{
    return page == -1 || it.page == page;
}

gui_item new_item(gui_item::kind_code kind, const QString& id, const QString& caption,
                  const QString& value = QString())
{
    gui_item it;
    it.kind = kind;
    it.id = id;
    it.caption = caption;
    it.value = value;
    return it;
}

// The page functions of each kind of script are named after it.
QString page_function_suffix(script::kind kind)
{
    switch (kind) {
    case script::kind::builder:
        return QStringLiteral("signal_builder");
    case script::kind::pattern_gen:
        return QStringLiteral("pattern_generator");
    case script::kind::decoder:
        return QStringLiteral("decoder");
    case script::kind::trigger:
        return QStringLiteral("trigger");
    default:
        VEL_ASSERT(false);
    }
    return QString();
}

} // namespace

// The names are put together once: a decoder script gets on_draw_gui_decoder, on_eval_gui_decoder
// and on_get_n_pages_gui_decoder. The import functions below spell out the draw names, so both
// places must change together.
gui::gui(engine& e, script::kind k, const script::source& source, const script::console& con)
    : my_engine(e), kind(k), src(source), console(con)
{
    const QString suffix = page_function_suffix(kind);
    draw_function = QStringLiteral("on_draw_gui_") + suffix;
    eval_function = QStringLiteral("on_eval_gui_") + suffix;
    n_pages_function = QStringLiteral("on_get_n_pages_gui_") + suffix;
}

// ---- page functions --------------------------------------------------------

int gui::get_n_pages()
{
    VEL_ASSERT(my_engine.is_running() == false);
    const vel::timeout limit{page_call_limit_ms, false};
    // The page count function is optional: a script without it has one page.
    if (!my_engine.has_function(src, n_pages_function, limit))
        return 1;
    return my_engine.run(false, src, n_pages_function, limit).toInt32();
}

// Draws one page from nothing: its items are removed first, and the script's calls add them anew
// with their default values. Entries to be kept must be saved by the caller, as redraw_page does.
void gui::draw_page(int page)
{
    // Must be set before the run, because add_element reads it for each item the script adds.
    current_page = page;
    VEL_ASSERT(my_engine.is_running() == false);
    clear_page(page);
    // The page heads the chain that its imports extend.
    const page_function drawn = page_of(src, draw_function);
    const bool entered = enter_page(drawn);
    // Takes the page off the chain however the function is left, but only if this call put it
    // there: otherwise it would remove the entry of a draw still going on.
    const auto leave = qScopeGuard([&] {
        if (entered)
            leave_page(drawn);
    });
    my_engine.run(false, src, draw_function, vel::timeout{page_call_limit_ms, false}, {QScriptValue(page)});
}

QString gui::eval(int page)
{
    current_page = page;
    const vel::timeout limit{page_call_limit_ms, false};
    if (!my_engine.has_function(src, eval_function, limit))
        return QString();
    const QString answer = my_engine.run(false, src, eval_function, limit, {QScriptValue(page)}).toString();
    // A failed evaluation must not pass for accepted entries.
    if (!my_engine.last_run_ok() && answer.isEmpty())
        return QStringLiteral("Script error");
    return answer;
}

// Tells whether drawing the page now would give another layout than the one shown. The items from
// before are put back in either case, with the user's entries, so a caller that gets true still
// has to draw the page to obtain the new layout.
bool gui::redraw_page(int page)
{
    current_page = page;
    const std::vector<item> kept = get_items(page);
    std::vector<item> old_layout = kept;
    draw_page(page);
    std::vector<item> new_layout = get_items(page);
    for (item& it : old_layout)
        it.value.clear();
    for (item& it : new_layout)
        it.value.clear();
    set_items(kept, page);
    return !same_layout(old_layout, new_layout);
}

// ---- item list -------------------------------------------------------------

std::vector<gui::item> gui::get_items(int page) const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<item> result;
    std::copy_if(items.begin(), items.end(), std::back_inserter(result),
                 [page](const item& it) { return on_page(it, page); });
    return result;
}

// Replaces the items of one page, or the whole list for -1. The items of a single page go to the
// end of the list, behind those of other pages, and are stored as given: neither their page
// numbers nor the parent links are worked out again.
void gui::set_items(const std::vector<item>& new_items, int page)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (page == -1) {
        items = new_items;
        return;
    }
    items.erase(
        std::remove_if(items.begin(), items.end(), [page](const item& it) { return it.page == page; }),
        items.end());
    items.insert(items.end(), new_items.begin(), new_items.end());
}

// Items keep the ids they come with. Each takes the lock by itself, so another thread can see the
// list partly extended.
void gui::add_items(const std::vector<item>& new_items)
{
    for (const item& it : new_items)
        add_item(it, false);
}

// Also resets the open containers and the automatic ids. A redraw thus starts again at AUTO0 and
// gives an unchanged page the same ids, without which redraw_page would see a new layout each
// time.
void gui::clear_page(int page)
{
    std::lock_guard<std::mutex> lock(mutex);
    container_stack.clear();
    auto_id_counter = 0;
    items.erase(
        std::remove_if(items.begin(), items.end(), [page](const item& it) { return on_page(it, page); }),
        items.end());
}

// The first item with the id wins, and an unknown id gives a default-constructed item. The copy
// stays usable after the lock is released.
gui::item gui::get_item(const QString& id) const
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const item& it : items) {
        if (it.id == id)
            return it;
    }
    return item();
}

QScriptValue gui::get_value(const QString& id) const
{
    const item it = get_item(id);
    switch (it.kind) {
    case item::combo_box:
    case item::baud_selector:
    case item::ch_selector:
    // Text that is not a number reads as 0, as does the empty value of a combo box without a
    // selected entry.
    case item::hidden_int:
        return QScriptValue(it.value.toInt());
    case item::separator:
    case item::text_input:
    case item::info_label:
    case item::file_save:
    case item::file_load:
    case item::hidden_text:
    case item::directory_path:
        return QScriptValue(it.value);
    case item::check_box:
    case item::tab:
        return QScriptValue(reads_true(it.value));
    case item::containers_group: {
        // Automatic ids carry their counter in hexadecimal; read it the same way.
        QString number = it.value;
        // The value of a group is the id of its selected container: "AUTO1a" becomes "1a" and is
        // returned as 26. A group with no selection returns 0.
        number.remove(QStringLiteral("AUTO"));
        return QScriptValue(number.toInt(nullptr, 16));
    }
    // The value is a position in the list of prefixes, and the mantissa is the number typed before
    // it. With mantissa "2.5" and value "1", the second prefix is applied to 2.5.
    case item::engineering_input: {
        bool is_position = false;
        const int position = it.value.toInt(&is_position);
        const double mantissa = it.mantissa.toDouble();
        // An empty or out-of-range position leaves no prefix to apply, so the bare mantissa is the
        // answer.
        if (!is_position || position < 0 || position >= it.entries.size())
            return QScriptValue(mantissa);
        try {
            return QScriptValue(apply_si_prefix(mantissa, it.entries.at(position).toStdString()));
        } catch (const std::runtime_error&) {
            return QScriptValue(mantissa);
        }
    }
    // A single container ends here, for one: the selection is read from its group.
    default:
        return QScriptValue(QStringLiteral("N/A"));
    }
}

// ---- building a page -------------------------------------------------------

void gui::add_item(item it, bool automatic_id)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (automatic_id) {
        // The id has to be final before the item goes on the stack, since its children copy it
        // from there. The counter is written in hexadecimal: 26 gives "AUTO1a".
        it.id = QStringLiteral("AUTO") + QString::number(auto_id_counter, 16);
        ++auto_id_counter;
    }
    // Tabs, containers and groups open a level and keep the parent their caller set. Other items
    // become children of the innermost open level, or get an empty parent when none is open.
    if (it.kind == item::tab) {
        container_stack.emplace_back(open_type::tab, it.id);
    } else if (it.kind == item::container) {
        container_stack.emplace_back(open_type::container, it.id);
    } else if (it.kind == item::containers_group) {
        container_stack.emplace_back(open_type::group, it.id);
    } else {
        it.parent_id = container_stack.empty() ? QString() : container_stack.back().second;
    }
    items.push_back(it);

    // The child lists are built anew from the parent ids after each addition, in list order. Other
    // kinds are skipped because their entries are something else, such as the choices of a combo
    // box, and must survive.
    for (item& owner : items) {
        if (owner.kind != item::tab && owner.kind != item::containers_group && owner.kind != item::container)
            continue;
        owner.entries.clear();
        for (const item& child : items) {
            if (child.parent_id == owner.id)
                owner.entries.append(child.id);
        }
    }

    // A selected container records its id as the value of its group, where get_value finds it.
    // When several are marked as selected, the last one added wins.
    if (it.kind == item::container && it.value == QStringLiteral("true")) {
        for (item& group : items) {
            if (group.id == it.parent_id) {
                group.value = it.id;
                break;
            }
        }
    }
}

// Looks at the innermost level only: inside a container of a group the answer is false, and
// elements may be added there.
bool gui::inside_group() const
{
    return !container_stack.empty() && container_stack.back().first == open_type::group;
}

// The common way in for elements other than groups and containers. An element placed directly in a
// group is reported and dropped. Tabs are the one kind here that gets an automatic id.
void gui::add_element(item it)
{
    if (inside_group()) {
        console.error(
            QStringLiteral(
                "Adding GUI elements inside containers group is not allowed, please add a container first."),
            -1);
        return;
    }
    it.page = current_page;
    const bool automatic_id = it.kind == item::tab;
    add_item(it, automatic_id);
}

// Closes the innermost level only if it has the expected type. An end call that does not match,
// such as end_tab while a container is open, changes nothing.
void gui::pop_open(open_type type)
{
    if (!container_stack.empty() && container_stack.back().first == type)
        container_stack.pop_back();
}

void gui::add_combo_box(const QString& id, const QString& caption)
{
    add_element(new_item(item::combo_box, id, caption));
}

// Works on the item added last, so it must follow add_combo_box before any other element is added.
void gui::add_item_to_combo_box(const QString& text, bool is_selected)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (items.empty())
        return;
    item& last = items.back();
    last.entries.append(text);
    // The selection is kept as a position counted from 0: marking the third entry stores "2".
    if (is_selected)
        last.value = QString::number(last.entries.size() - 1);
}

void gui::add_baud_selector(const QString& id, const QString& caption, int default_value)
{
    add_element(new_item(item::baud_selector, id, caption, QString::number(default_value)));
}

void gui::add_ch_selector(const QString& id, const QString& caption, const QString& new_channel_name,
                          int default_value)
{
    item it = new_item(item::ch_selector, id, caption, QString::number(default_value));
    it.new_channel_name = new_channel_name;
    add_element(it);
}

// All separators share this id, so a lookup by it finds just the first. Info labels do the same
// with theirs.
void gui::add_separator(const QString& title)
{
    add_element(new_item(item::separator, QStringLiteral("separator"), title));
}

void gui::add_text_input(const QString& id, const QString& caption, const QString& default_value)
{
    add_element(new_item(item::text_input, id, caption, default_value));
}

void gui::add_info_label(const QString& text)
{
    add_element(new_item(item::info_label, QStringLiteral("info_label"), text));
}

void gui::add_check_box(const QString& id, const QString& caption, bool is_checked)
{
    add_element(new_item(item::check_box, id, caption, bool_text(is_checked)));
}

void gui::add_file_save(const QString& id, const QString& caption, const QString& extension)
{
    item it = new_item(item::file_save, id, caption);
    it.extension = extension;
    add_element(it);
}

void gui::add_file_load(const QString& id, const QString& caption, const QString& extension)
{
    item it = new_item(item::file_load, id, caption);
    it.extension = extension;
    add_element(it);
}

void gui::add_directory_path(const QString& id, const QString& caption)
{
    add_element(new_item(item::directory_path, id, caption));
}

// The empty id is replaced in add_item. Elements that follow belong to the tab until end_tab, and
// the value holds whether it is expanded.
void gui::add_new_tab(const QString& caption, bool is_expanded)
{
    add_element(new_item(item::tab, QString(), caption, bool_text(is_expanded)));
}

void gui::end_tab()
{
    pop_open(open_type::tab);
}

void gui::add_hidden_field(const QString& id, const QString& value)
{
    add_element(new_item(item::hidden_text, id, QString(), value));
}

// Stored as text like any value; the kind is what makes get_value return a number again.
void gui::add_hidden_field(const QString& id, int value)
{
    add_element(new_item(item::hidden_int, id, QString(), QString::number(value)));
}

// The first item with the id decides whether the change is allowed; then every item with that id
// gets the value. Visible elements are refused with an error, and their values stay as they were.
void gui::set_hidden_field(const QString& id, const QString& value)
{
    std::unique_lock<std::mutex> lock(mutex);
    auto first = std::find_if(items.begin(), items.end(), [&](const item& it) { return it.id == id; });
    if (first != items.end() && (first->kind == item::hidden_text || first->kind == item::hidden_int)) {
        for (item& it : items) {
            if (it.id == id)
                it.value = value;
        }
        return;
    }
    // Worked out while the lock is held, because the iterator means nothing once another thread
    // can change the list. The messages are then written without the lock.
    const bool exists = first != items.end();
    lock.unlock();
    if (exists) {
        console.error(QStringLiteral("Unable to set the value of the gui item ") + id +
                          QStringLiteral(".                          Only items of type  \"Hidden\" can be "
                                         "modified in run time"),
                      -1);
    } else {
        console.error(QStringLiteral("ID: ") + id +
                          QStringLiteral("not found in the user interface! Unable to set hidden field."),
                      -1);
    }
}

void gui::set_hidden_field(const QString& id, int value)
{
    set_hidden_field(id, QString::number(value));
}

// Goes straight to add_item, past the check in add_element, and keeps the script's own id. Until
// it ends, only containers can hold elements inside it.
void gui::add_new_selectable_containers_group(const QString& id, const QString& caption)
{
    item it = new_item(item::containers_group, id, caption);
    it.page = current_page;
    add_item(it, false);
}

void gui::end_selectable_containers_group()
{
    pop_open(open_type::group);
}

void gui::add_new_container(const QString& caption, bool is_selected)
{
    if (!inside_group()) {
        console.error(QStringLiteral("Error: trying to add a container outside a container group."), -1);
        return;
    }
    item it = new_item(item::container, QString(), caption,
                       is_selected ? QStringLiteral("true") : QStringLiteral("false"));
    // add_item leaves the parent of a container alone, so the enclosing group is entered here,
    // while it is still on top of the stack.
    it.parent_id = container_stack.back().second;
    it.page = current_page;
    add_item(it, true);
}

// Brings the group back to the top of the stack, which the next add_new_container needs.
void gui::end_container()
{
    pop_open(open_type::container);
}

// Offers one prefix per exponent from that of the minimum to that of the maximum, and splits the
// default into mantissa and prefix. With exponents from -1 to 2 there are four entries, and a
// default of exponent 1 selects position 2.
void gui::add_engineering_form_input_box(const QString& id, const QString& caption, double min_value,
                                         double max_value, double default_value, const QString& unit)
{
    item it = new_item(item::engineering_input, id, caption);
    it.unit = unit;
    try {
        const int low = engineering_notation(min_value, 3).exponent;
        const int high = engineering_notation(max_value, 3).exponent;
        for (int exponent = low; exponent <= high; ++exponent)
            it.entries.append(QString::fromStdString(si_prefix_format(exponent)));
        const si_format_result initial = engineering_notation(default_value, 6);
        it.mantissa = QString::fromStdString(initial.number);
        // A default outside the range keeps its mantissa but selects no prefix, so get_value
        // returns the mantissa as it is.
        if (initial.exponent >= low && initial.exponent <= high)
            it.value = QString::number(initial.exponent - low);
    } catch (const std::runtime_error& e) {
        console.error(QStringLiteral("Invalid engineering input ") + id + QStringLiteral(": ") +
                          QString::fromStdString(e.what()),
                      -1);
        // The element is left out entirely, and the page goes on without it.
        return;
    }
    add_element(it);
}

// ---- imports ---------------------------------------------------------------

gui::page_function gui::page_of(const script::source& source, const QString& function)
{
    page_function page;
    page.function = function;
    // A refused name has no file; its import fails whatever the chain holds.
    if (source.refused)
        return page;
    page.path = QDir::cleanPath(source.file.absoluteFilePath());
    struct stat status;
    // Device and inode identify the file itself, so it can be recognised under another name, such
    // as a symbolic link. When stat fails, the path is all there is to compare.
    if (::stat(QFile::encodeName(page.path).constData(), &status) == 0) {
        page.identified = true;
        page.device = static_cast<std::uint64_t>(status.st_dev);
        page.inode = static_cast<std::uint64_t>(status.st_ino);
    }
    return page;
}

// A true answer obliges the caller to call leave_page with the same page.
bool gui::enter_page(const page_function& page)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The chain starts with the drawn page, which is not an import, hence the "greater than": with
    // a limit of 3 it can hold four entries, and the fifth is refused.
    if (page_chain.size() > max_import_depth ||
        std::find(page_chain.begin(), page_chain.end(), page) != page_chain.end())
        return false;
    page_chain.push_back(page);
    return true;
}

void gui::leave_page(const page_function& page)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto last = std::find(page_chain.rbegin(), page_chain.rend(), page);
    // The base of a reverse iterator lies one element further on, so it is advanced first: for an
    // entry found at index 2, next(last).base() points at index 2 again.
    if (last != page_chain.rend())
        page_chain.erase(std::next(last).base());
}

void gui::import_page(const QString& script_file_name, const QString& function, const QString& failure)
{
    const script::source imported = library_source(script_file_name);
    const page_function page = page_of(imported, function);
    // Every level of imports holds an engine and a thread, and waits in this
    // call for the level below: a page that imports itself, directly or
    // through other pages, must fail here rather than go on without end.
    if (enter_page(page)) {
        // Declared before the engine and so run after its destruction: the page stays on the chain
        // until the temporary engine is gone.
        const auto leave = qScopeGuard([&] { leave_page(page); });
        engine temporary(my_engine.api(), my_engine.get_console());
        const vel::timeout limit{import_call_limit_ms, false};
        // A missing function falls through to the same error as a refused page.
        if (temporary.has_function(imported, function, limit)) {
            temporary.run(false, imported, function, limit);
            return;
        }
    } else {
        // The reason for the refusal goes to the debug output only; the script gets the general
        // text below.
        qDebug().noquote() << "Page import refused: being drawn already, or more than" << max_import_depth
                           << "imports deep:" << script_file_name << function;
    }
    // The importing script may itself run on a nested engine.
    const QString text = failure + script_file_name + QStringLiteral(" failed.");
    if (engine* caller = engine::calling())
        caller->throw_error(text);
    else
        console.error(text, -1);
}

// Which page is imported does not depend on the kind of the importing script: a trigger page can
// take in a decoder's page, for example.
void gui::import_from_decoder(const QString& script_file_name)
{
    import_page(script_file_name, QStringLiteral("on_draw_gui_decoder"),
                QStringLiteral("Importing decoder GUI from "));
}

void gui::import_from_trigger(const QString& script_file_name)
{
    import_page(script_file_name, QStringLiteral("on_draw_gui_trigger"),
                QStringLiteral("Importing trigger GUI from "));
}

void gui::import_from_builder(const QString& script_file_name)
{
    import_page(script_file_name, QStringLiteral("on_draw_gui_signal_builder"),
                QStringLiteral("Importing signal builder GUI from "));
}

// ---- stream ----------------------------------------------------------------

QDataStream& operator<<(QDataStream& stream, const gui& g)
{
    // The items of all pages go out together; each carries its page number.
    stream << gui_version << g.get_items(-1);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, gui& g)
{
    qint32 version = 0;
    stream >> version;
    if (version != gui_version) {
        // The caller learns of the refusal from the stream's status, and the gui keeps its items.
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    // Read into a local list first, so that a stream that breaks off halfway leaves the present
    // items untouched.
    std::vector<gui::item> read;
    stream >> read;
    if (stream.status() == QDataStream::Ok)
        g.set_items(read, -1);
    return stream;
}

} // namespace script
