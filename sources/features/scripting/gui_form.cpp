/*
 * Answers questions about a script's configuration page from the flat item list, where items name
 * their parent by id. Whether a selector takes part is decided from its immediate parent and, for
 * a container, from the group above that. A separate helper turns channel numbers into a display
 * name. Nothing here changes an item or keeps state between calls.
 */
#include "features/scripting/gui_form.h"

#include <QStringList>

namespace script::gui_form {

// The pointer leads into the caller's vector and holds only until that vector changes.
const gui_item* find_item(const std::vector<gui_item>& items, const QString& id)
{
    for (const gui_item& candidate : items) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

bool is_on(const QString& value)
{
    bool number = false;
    return value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 ||
           (value.toInt(&number) == 1 && number);
}

bool container_selected(const std::vector<gui_item>& items, const gui_item& container)
{
    for (const gui_item& group : items) {
        if (group.kind == gui_item::containers_group && group.id == container.parent_id &&
            group.entries.contains(container.id) && group.value == container.id)
            return true;
    }
    return false;
}

bool selector_counts(const std::vector<gui_item>& items, const gui_item& selector, bool ask_tab_value)
{
    if (selector.parent_id.isEmpty())
        return true;
    const gui_item* parent = find_item(items, selector.parent_id);
    // Unlike an empty parent id, one that matches no item excludes the selector.
    if (parent == nullptr)
        return false;
    if (parent->kind == gui_item::tab)
        return !ask_tab_value || is_on(parent->value);
    return parent->kind == gui_item::container && container_selected(items, *parent);
}

QString instance_name(const QString& name, const std::vector<std::uint64_t>& channels)
{
    // arg() applies to the literal alone, so a %1 inside name stays as it is.
    if (channels.size() == 1)
        return name + QStringLiteral(" CH%1").arg(channels.front() + 1);
    if (channels.empty())
        return name;
    QStringList numbers;
    // Channels 0 and 2 end up as " (1,3)".
    for (const std::uint64_t channel : channels)
        numbers << QString::number(channel + 1);
    return name + QStringLiteral(" (%1)").arg(numbers.join(QLatin1Char(',')));
}

} // namespace script::gui_form
