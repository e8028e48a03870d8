/*
 * Keeps a decoder's item record reusable and maps marks to and from the letters scripts use. A
 * record is emptied between items with reset, while its per-channel table lives on until
 * reset_last_end. Registration then makes the record and its marks known to Qt by name.
 */
#include "features/scripting/core/dec_item.h"

#include <algorithm>

namespace script {

namespace {

// Emptied in place when no copy shares the list (a decoder fills its record
// again for every item: keeping the block saves an allocation per item);
// a shared list is let go instead of copied first.
template <typename List>
void empty_list(List& list)
{
    if (list.isDetached())
        list.erase(list.begin(), list.end());
    else
        list = List();
}

} // namespace

void dec_item::reset()
{
    start = -1;
    end = -1;
    channel = -1;
    emphasis = emphasis_none;
    empty_list(content);
    empty_list(sample_pts);
    empty_list(sample_pts_types);
}

void dec_item::reset_last_end()
{
    // Only the values change: the table keeps its size, and an empty one stays empty.
    std::fill(last_end.begin(), last_end.end(), qint64(-1));
}

std::optional<dec_item::sample_point> sample_point_from_letter(const QString& letter)
{
    using sp = dec_item::sample_point;
    // Checked first, so at(0) is never reached for an empty string and "10" is not taken for one.
    if (letter.size() != 1) {
        return std::nullopt;
    }
    switch (letter.at(0).unicode()) {
    case '0':
        return sp::zero;
    case '1':
        return sp::one;
    case 'P':
    case 'p':
        return sp::dot;
    case 'X':
    case 'x':
        return sp::cross;
    case 'U':
        return sp::up;
    case 'D':
        return sp::down;
    case 'R':
        return sp::right;
    case 'L':
        return sp::left;
    default:
        return std::nullopt;
    }
}

QString sample_point_letter(dec_item::sample_point point)
{
    using sp = dec_item::sample_point;
    switch (point) {
    case sp::zero:
        return QStringLiteral("0");
    case sp::one:
        return QStringLiteral("1");
    // A bar written as "P" comes back from sample_point_from_letter as dot.
    case sp::dot:
    case sp::bar:
        return QStringLiteral("P");
    case sp::cross:
        return QStringLiteral("X");
    case sp::up:
        return QStringLiteral("U");
    case sp::down:
        return QStringLiteral("D");
    case sp::right:
        return QStringLiteral("R");
    case sp::left:
        return QStringLiteral("L");
    }
    // Reached only by a value outside the enumerators, such as 9 cast to the type.
    return QString();
}

void register_dec_item_metatypes()
{
    // Qt looks a type up by its exact spelling, so the qualified and the short name each need an
    // entry.
    qRegisterMetaType<dec_item>("script::dec_item");
    qRegisterMetaType<dec_item>("dec_item");
    qRegisterMetaType<QVector<dec_item>>("QVector<dec_item>");
    qRegisterMetaType<dec_item::sample_point>("script::dec_item::sample_point");
}

} // namespace script
