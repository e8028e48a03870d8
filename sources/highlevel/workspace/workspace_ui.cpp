/*
 * Keeps the ordered list of channels, buses and virtual analog channels, with their labels, flags
 * and the view's cursor, and guards them with one mutex. The constructor fills the list with one
 * channel element per device channel; later edits go through add_element() and remove_element(),
 * which finish with update_elements() to rebuild the list of unusable channels. Lookups go by
 * position or by kind and identifier through index_of_kind(), which works under its caller's lock.
 * The mutex is not recursive, so it is released before calls to methods that lock it themselves
 * and before signals are emitted.
 */
#include "highlevel/workspace/workspace_ui.h"

#include "global/app_settings.h"
#include "highlevel/mainwindow/logview/terminallog/terminal_log_document.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/controls/vel_outside_text.h"

#include <QDebug>
#include <QMutexLocker>

// The workspace must already have its device, because init_elements() asks it for the channels.
// Type registration comes first, since Qt needs these types known at run time to carry them as
// arguments of queued signals.
Workspace_UI::Workspace_UI(Workspace* workspace, QObject* parent) : QObject(parent), workspace_(workspace)
{
    qRegisterMetaType<QtMsgType>("QtMsgType");
    qRegisterMetaType<ws_dock_page_t>("ws_dock_page_t");
    qRegisterMetaType<ws_splitter_page_t>("ws_splitter_page_t");
    qRegisterMetaType<QList<light_packet_t>>("QList<light_packet_t>");
    // Without application settings the waveform settings stay as default-constructed.
    if (AppSettings* settings = AppSettings::global()) {
        waveforms_ = settings->getWaveformsSet();
    }
    layout_.setDefaults();
    // The slot runs every 100 ms from the event loop, so not before this constructor has returned.
    connect(&change_timer_, &QTimer::timeout, this, &Workspace_UI::dec_item_model_change_timeout);
    change_timer_.start(100);
    init_elements();
}

Workspace_UI::~Workspace_UI()
{
    // The log's thread ends before anything else of this part goes.
    log_.reset();
}

// The pointer is dereferenced unchecked: each caller relies on the workspace holding a device.
Workspace_device& Workspace_UI::device() const
{
    return *workspace_->get_device();
}

// Runs once, from the constructor. set_elements() takes the mutex itself, so the list is built in
// a local first.
void Workspace_UI::init_elements()
{
    // Script threads emit the messages; the connection queues them.
    log_ = std::make_unique<TerminalLogDocument>();
    connect(&device(), &Workspace_device::script_console_msg, log_.get(), &TerminalLogDocument::append);

    QList<Element> channels;
    const std::int64_t count = device().get_channels_count();
    for (std::int64_t ch = 0; ch < count; ++ch) {
        Element element(static_cast<quint64>(ch), Element::channel);
        element.set_label(get_default_ch_label(static_cast<trs::ich>(ch)));
        channels.append(element);
    }
    set_elements(channels);
    // Queued explicitly, so the slot runs later in this object's thread, even when the store emits
    // from another thread or in the middle of its own work.
    connect(&device().get_decitems_store(), &decitems::global_store::new_dec_item_added, this,
            &Workspace_UI::onDecDataModelDataChanged, Qt::QueuedConnection);
}

// ---- element list

QList<Element> Workspace_UI::get_elements() const
{
    // The copy is made while the lock is held. Later edits do not reach it, so a caller can
    // iterate it without the mutex but must not take it for the current list.
    QMutexLocker lock(&mutex_);
    return elements_;
}

// Replaces the list as given, without looking for duplicates, and puts the cursor on the first
// position. The unusable elements are not recomputed here; that waits for the next
// update_elements().
void Workspace_UI::set_elements(const QList<Element>& elements)
{
    QMutexLocker lock(&mutex_);
    elements_ = elements;
    cursor_ = 0;
}

// Appends without looking for an element already listed; onVacAdded() makes that test before it
// calls. The lock ends with the inner block because update_elements() locks again, and that
// refresh also runs when the element was refused.
bool Workspace_UI::add_element(const Element& element)
{
    bool added = false;
    if (element.is_valid()) {
        QMutexLocker lock(&mutex_);
        elements_.append(element);
        added = true;
    }
    update_elements();
    return added;
}

// Finds the element by kind and identifier, so the one passed in may differ from the listed one in
// its label or flags. For a channel nothing is removed and the result is false, yet the unusable
// elements are still refreshed.
bool Workspace_UI::remove_element(const Element& element)
{
    bool removed = false;
    if (element.is_vac()) {
        {
            QMutexLocker lock(&mutex_);
            const int position = index_of_kind(Element::vac, element.get_id());
            if (position >= 0) {
                // A copy, because a reference into the list would dangle while removeOne() changes
                // it.
                const Element listed = elements_.at(position);
                removed = elements_.removeOne(listed);
            }
        }
        if (removed) {
            // Unlocked: the manager announces the removal back to this part.
            vac::manager& analog_channels = device().get_vac_manager();
            // The manager removes by index, so the identifier is translated first. The element has
            // already left the list, so onVacRemoved() finds nothing for this identifier and
            // returns without a signal.
            analog_channels.remove_by_index(
                analog_channels.index_of(static_cast<vac::unique_id>(element.get_id())));
        }
    } else if (element.is_bus()) {
        {
            QMutexLocker lock(&mutex_);
            const int position = index_of_kind(Element::bus, element.get_id());
            if (position >= 0) {
                elements_.removeAt(position);
                removed = true;
            }
        }
        if (removed) {
            // Emitted after the lock is released, so a directly connected slot may query this part
            // without a deadlock.
            emit workspace_->bussesUpdated();
        }
    }
    update_elements();
    return removed;
}

void Workspace_UI::move_element(const Element& moved, const Element& target)
{
    QMutexLocker lock(&mutex_);
    const int from = elements_.indexOf(moved);
    const int to = elements_.indexOf(target);
    const int count = elements_.size();
    if (from < 0 || from >= count || from == to) {
        return;
    }
    // QList::move() takes the final index, and taking the element out shifts what follows it down
    // by one. In A B C D, moving B before D gives from 1 and to 3, hence destination 2 and A C B
    // D. Moving D before B goes backwards and uses 1 as it is.
    int destination = (from < to && to < count) ? to - 1 : to;
    // A target that is not listed gives -1, which becomes the last position.
    if (destination >= count || destination < 0) {
        destination = count - 1;
    }
    elements_.move(from, destination);
}

// Builds the order channels, buses, virtual analog channels, with rising identifiers inside each
// block. Elements without an identifier are not carried over.
void Workspace_UI::reset_elements_order()
{
    QMutexLocker lock(&mutex_);
    QList<Element> ordered;
    for (const Element::kind_t kind : {Element::channel, Element::bus, Element::vac}) {
        const int block_start = ordered.size();
        for (const Element& element : elements_) {
            if (element.get_kind() != kind || element.get_id() == Element::no_id) {
                continue;
            }
            // The search starts at this kind's block, so identifiers of different kinds are not
            // compared. With 0 and 2 already in the block, identifier 1 stops at the 2 and goes in
            // before it.
            int at = block_start;
            while (at < ordered.size() && ordered.at(at).get_id() < element.get_id()) {
                ++at;
            }
            ordered.insert(at, element);
        }
    }
    if (elements_.isEmpty() && ordered.isEmpty()) {
        return;
    }
    elements_ = ordered;
}

bool Workspace_UI::is_default_order() const
{
    QMutexLocker lock(&mutex_);
    quint64 previous = Element::no_id;
    bool other_seen = false;
    // Unusable elements are skipped and do not affect the answer. Channels 0, 1, 2 followed by bus
    // 0 pass, because the first element that is not a channel is not compared with the channel
    // before it; a channel after a bus fails at once.
    for (const Element& element : elements_) {
        if (disabled_.contains(element)) {
            continue;
        }
        const quint64 id = element.get_id();
        const bool smaller = previous != Element::no_id && id < previous;
        if (element.is_channel()) {
            if (other_seen || smaller) {
                return false;
            }
        } else if (element.is_bus() || element.is_vac()) {
            if (other_seen && smaller) {
                return false;
            }
            other_seen = true;
        }
        previous = id;
    }
    return true;
}

// Must be called without the mutex, which is taken twice here with the device queries in between.
void Workspace_UI::update_elements()
{
    // The device part's accessors take locks of their own, so the channels
    // are tested on a copy without the mutex; the result is applied to the
    // elements still listed afterwards, whatever moved meanwhile.
    QList<Element> channels;
    {
        QMutexLocker lock(&mutex_);
        disabled_.clear();
        // Runs backwards so that removeAt() does not shift the positions still to be visited.
        for (int i = elements_.size() - 1; i >= 0; --i) {
            const Element& element = elements_.at(i);
            // A bus counts as having no identifier when the low 32 bits are all ones, whatever the
            // upper half holds: 0x00000002FFFFFFFF is dropped too. A virtual analog channel has to
            // match no_id in full.
            const bool no_bus = element.is_bus() && (element.get_id() & 0xFFFFFFFFu) == 0xFFFFFFFFu;
            const bool no_vac = element.is_vac() && element.get_id() == Element::no_id;
            if (no_bus || no_vac) {
                elements_.removeAt(i);
            } else if (element.is_channel()) {
                channels.append(element);
            }
        }
    }
    QList<Element> unusable;
    for (const Element& element : channels) {
        if (is_unusable_channel(element.get_id())) {
            unusable.append(element);
        }
    }
    QMutexLocker lock(&mutex_);
    for (const Element& element : unusable) {
        // The first test leaves out a channel removed while the lock was free; the second keeps a
        // channel from being entered twice when another update ran in that time.
        if (elements_.contains(element) && !disabled_.contains(element)) {
            disabled_.append(element);
        }
    }
}

// Lists what has been switched off, in list order. Unusable elements are left out even when their
// own flag says hidden.
QList<Element> Workspace_UI::get_hidden_elements() const
{
    QMutexLocker lock(&mutex_);
    QList<Element> hidden;
    for (const Element& element : elements_) {
        if (!element.is_visible() && !disabled_.contains(element)) {
            hidden.append(element);
        }
    }
    return hidden;
}

// Compares whole elements with their equality operator, unlike the three lookups below, which go
// by kind and identifier. Gives -1 when nothing matches.
int Workspace_UI::index_of_element(const Element& element) const
{
    QMutexLocker lock(&mutex_);
    return elements_.indexOf(element);
}

// Expects the mutex held, and the position is good only as long as that lock lasts. The kind is
// part of the key because a channel and a bus may carry the same number.
int Workspace_UI::index_of_kind(Element::kind_t kind, quint64 id) const
{
    for (int i = 0; i < elements_.size(); ++i) {
        const Element& element = elements_.at(i);
        if (element.get_kind() == kind && element.get_id() == id) {
            return i;
        }
    }
    return -1;
}

int Workspace_UI::index_of_channel(quint64 id) const
{
    QMutexLocker lock(&mutex_);
    return index_of_kind(Element::channel, id);
}

int Workspace_UI::index_of_bus(quint64 id) const
{
    QMutexLocker lock(&mutex_);
    return index_of_kind(Element::bus, id);
}

int Workspace_UI::index_of_vac(quint64 id) const
{
    QMutexLocker lock(&mutex_);
    return index_of_kind(Element::vac, id);
}

// Changes the listed element and also the caller's own copy, which is updated even when the list
// holds no match.
void Workspace_UI::set_element_visible(Element& element, bool visible)
{
    {
        QMutexLocker lock(&mutex_);
        for (Element& listed : elements_) {
            if (listed == element) {
                listed.set_visible(visible);
            }
        }
    }
    element.set_visible(visible);
}

// ---- iteration

Element Workspace_UI::element_at_cursor() const
{
    // The cursor may stand outside the list; a default Element then tells the caller that the
    // iteration has ended.
    return in_list(cursor_) ? elements_.at(cursor_) : Element();
}

Element Workspace_UI::first_element()
{
    QMutexLocker lock(&mutex_);
    cursor_ = 0;
    return element_at_cursor();
}

Element Workspace_UI::last_element()
{
    QMutexLocker lock(&mutex_);
    // An empty list puts the cursor at 0, which is still outside it, so the result is a default
    // Element.
    cursor_ = elements_.isEmpty() ? 0 : elements_.size() - 1;
    return element_at_cursor();
}

// The cursor is not clamped. With three elements, stepping on from position 2 gives 3 and a
// default Element, and one previous_element() returns to position 2; after two steps past the end,
// two steps back are needed.
Element Workspace_UI::next_element()
{
    QMutexLocker lock(&mutex_);
    ++cursor_;
    return element_at_cursor();
}

Element Workspace_UI::previous_element()
{
    QMutexLocker lock(&mutex_);
    --cursor_;
    return element_at_cursor();
}

bool Workspace_UI::is_element_index_valid() const
{
    QMutexLocker lock(&mutex_);
    return in_list(cursor_);
}

// False for a cursor outside the list, for an unusable element and for one switched off.
bool Workspace_UI::is_element_visible() const
{
    QMutexLocker lock(&mutex_);
    if (!in_list(cursor_)) {
        return false;
    }
    const Element& element = elements_.at(cursor_);
    return !disabled_.contains(element) && element.is_visible();
}

// ---- labels

void Workspace_UI::set_ch_name(int position, const QString& name)
{
    // An empty name keeps the present label. The kind of the element is not tested, which
    // set_vac_label() depends on.
    if (name.isEmpty()) {
        return;
    }
    QMutexLocker lock(&mutex_);
    if (!in_list(position)) {
        qDebug("set_ch_name ERROR CHANNEL ID");
        return;
    }
    elements_[position].set_label(name);
}

void Workspace_UI::set_vac_label(int position, const QString& label)
{
    set_ch_name(position, label);
}

void Workspace_UI::set_bus_name(int position, const QString& name)
{
    QMutexLocker lock(&mutex_);
    if (!in_list(position)) {
        qDebug("set_bus_name ERROR CHANNEL ID");
        return;
    }
    if (!elements_.at(position).is_bus()) {
        qDebug("set_bus_name ERROR ELEMENT TYPE");
        return;
    }
    elements_[position].set_label(name);
}

QString Workspace_UI::get_ch_label(int position) const
{
    QMutexLocker lock(&mutex_);
    if (!in_list(position)) {
        qDebug("get_ch_name ERROR CHANNEL ID");
        return {};
    }
    if (!elements_.at(position).is_channel()) {
        qDebug("get_ch_name ERROR ELEMENT TYPE");
        return {};
    }
    return elements_.at(position).get_label();
}

QString Workspace_UI::get_bus_name(int position) const
{
    QMutexLocker lock(&mutex_);
    if (!in_list(position)) {
        qDebug("get_bus_name ERROR CHANNEL ID");
        return {};
    }
    const Element& element = elements_.at(position);
    if (!element.is_bus()) {
        qDebug().noquote() << "get_bus_name ERROR ELEMENT TYPE" << element.get_label();
        return {};
    }
    return element.get_label();
}

// Unlike its neighbours this takes an identifier, not a position. It is widened with its sign, so
// -1 becomes the 64-bit value of all ones.
QString Workspace_UI::get_vac_label(int id) const
{
    QMutexLocker lock(&mutex_);
    const int position = index_of_kind(Element::vac, static_cast<quint64>(static_cast<qint64>(id)));
    if (position < 0) {
        qDebug("get_vac_label ERROR CHANNEL ID");
        return {};
    }
    return elements_.at(position).get_label();
}

QString Workspace_UI::get_channel_label(trs::ich channel) const
{
    // One lock for the lookup and the read: another thread may change the
    // list in between otherwise.
    QMutexLocker lock(&mutex_);
    const int position = index_of_kind(Element::channel, channel);
    if (position < 0) {
        qDebug("get_ch_name ERROR CHANNEL ID");
        return {};
    }
    return elements_.at(position).get_label();
}

namespace {

// The default name alone when the label is that name ignoring case, else
// the name, a blank and the label as `shown` gives it.
template <typename Shown>
QString channel_title(const QString& name, const QString& label, Shown shown)
{
    // The comparison uses the label as stored; `shown` is applied just to the part that is
    // appended. With the name "D3", the label "d3" gives "D3" and the label "Clock" gives "D3
    // Clock".
    if (name.compare(label, Qt::CaseInsensitive) == 0) {
        return name;
    }
    return name + QLatin1Char(' ') + shown(label);
}

} // namespace

QString Workspace_UI::get_channel_title(trs::ich channel) const
{
    return channel_title(get_default_ch_name(channel), get_channel_label(channel),
                         [](const QString& label) { return label; });
}

QString Workspace_UI::get_channel_shown_title(trs::ich channel) const
{
    return channel_title(get_default_ch_name(channel), get_channel_label(channel),
                         [](const QString& label) { return Vel_widgets::isolatedName(label); });
}

// Gives one entry per channel, in the order of get_channels(filter). A channel missing from the
// list yields an empty text instead of being skipped, so the indexes of both lists stay matched.
QStringList Workspace_UI::get_channel_labels(int filter) const
{
    QStringList labels;
    for (const trs::ich channel : get_channels(filter)) {
        labels.append(get_channel_label(channel));
    }
    return labels;
}

QString Workspace_UI::get_default_ch_label(trs::ich channel) const
{
    const QString number = get_ch_number_text(channel);
    // A channel without a number text gets an empty label, not "Channel" with a gap.
    return number.isEmpty() ? QString() : tr("Channel %1").arg(number);
}

QString Workspace_UI::get_default_vac_label(qulonglong number) const
{
    return tr("A %1").arg(number);
}

// ---- channel flags

void Workspace_UI::set_ch_visible(trs::ich channel, bool visible)
{
    QMutexLocker lock(&mutex_);
    const int position = index_of_kind(Element::channel, channel);
    if (position < 0) {
        qDebug("ERROR Element Id");
        return;
    }
    elements_[position].set_visible(visible);
}

void Workspace_UI::set_expand_channel(trs::ich channel, bool expanded)
{
    QMutexLocker lock(&mutex_);
    const int position = index_of_kind(Element::channel, channel);
    if (position < 0) {
        qDebug("ERROR Element Id");
        return;
    }
    elements_[position].set_expanded(expanded);
}

bool Workspace_UI::is_expanded_channel(trs::ich channel) const
{
    QMutexLocker lock(&mutex_);
    const int position = index_of_kind(Element::channel, channel);
    if (position < 0) {
        qDebug("ERROR Element Id");
        return false;
    }
    return elements_.at(position).is_expanded();
}

// ---- virtual analog traces

double Workspace_UI::get_vac_scale(vac::unique_id id) const
{
    QMutexLocker lock(&mutex_);
    const int position = index_of_kind(Element::vac, static_cast<quint64>(id));
    // Without such an element the scale is 1 and the offset below is 0, which leave a trace
    // unchanged.
    return position < 0 ? 1.0 : elements_.at(position).get_scale();
}

double Workspace_UI::get_vac_offset(vac::unique_id id) const
{
    QMutexLocker lock(&mutex_);
    const int position = index_of_kind(Element::vac, static_cast<quint64>(id));
    return position < 0 ? 0.0 : elements_.at(position).get_offset();
}

// An unknown identifier is ignored silently, as in set_vac_offset(); the channel flag setters
// above log a message instead.
void Workspace_UI::set_vac_scale(vac::unique_id id, double scale)
{
    QMutexLocker lock(&mutex_);
    const int position = index_of_kind(Element::vac, static_cast<quint64>(id));
    if (position >= 0) {
        elements_[position].set_scale(scale);
    }
}

void Workspace_UI::set_vac_offset(vac::unique_id id, double offset)
{
    QMutexLocker lock(&mutex_);
    const int position = index_of_kind(Element::vac, static_cast<quint64>(id));
    if (position >= 0) {
        elements_[position].set_offset(offset);
    }
}

void Workspace_UI::onVacAdded(vac::unique_id id, QString default_label)
{
    {
        QMutexLocker lock(&mutex_);
        // A repeated announcement for the same identifier stops here, so the label and scale of
        // the listed element survive. The lock ends with this block because add_element() takes it
        // again.
        if (index_of_kind(Element::vac, static_cast<quint64>(id)) >= 0) {
            return;
        }
    }
    Element element(static_cast<quint64>(id), Element::vac);
    element.set_label(default_label);
    add_element(element);
    emit vac_added();
}

// Takes the element out when the removal did not start in remove_element(). For one already gone
// it returns early, and no signal follows.
void Workspace_UI::onVacRemoved(vac::unique_id id)
{
    {
        QMutexLocker lock(&mutex_);
        const int position = index_of_kind(Element::vac, static_cast<quint64>(id));
        if (position < 0) {
            return;
        }
        elements_.removeAt(position);
    }
    emit vac_added();
}
