#pragma once

// Names a workspace file can bring that are built to be pathological, each
// with the characters a place that shows it keeps of it (Vel_widgets::
// shownName): characters that take no room, a letter under a hundred
// thousand marks, direction controls, a million different characters and a
// name as long as the longest a file holds.

#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

namespace pathological_names {

struct kind
{
    const char* what;
    QString name;
    // The characters kept where a name may show name_characters (512); an
    // ellipsis follows them.
    QString kept;
};

// Marks kept after one character.
constexpr int kept_marks = 16;

// The first `count` characters (code points) of a text.
inline QString first_characters(const QString& text, int count)
{
    const QVector<uint> first = text.toUcs4().mid(0, count);
    return QString::fromUcs4(first.constData(), first.size());
}

inline QString zero_width_spaces()
{
    return QString(1000000, QChar(0x200B));
}

inline QString stacked_marks()
{
    return QStringLiteral("a") + QString(100000, QChar(0x0301));
}

inline QString direction_pairs()
{
    QString name;
    name.reserve(200000);
    for (int i = 0; i < 100000; ++i) {
        name.append(QChar(0x202E));
        name.append(QChar(0x202C));
    }
    return name;
}

// A million ideographs, none repeating in a row (a fixed sequence).
inline QString ideographs()
{
    QString name;
    name.reserve(1000000);
    std::uint32_t state = 12345;
    for (int i = 0; i < 1000000; ++i) {
        state = state * 1103515245u + 12345u;
        name.append(QChar(static_cast<char16_t>(0x4E00 + (state >> 8) % 20000)));
    }
    return name;
}

// Eight million characters of several scripts, emoji among them.
inline QString very_long()
{
    const QString words = QString::fromUtf8(u8"Measured edge \u039C\u03AD\u03C4\u03C1\u03B7\u03C3\u03B7 "
                                            u8"\u043A\u0440\u0430\u044F \u6E2C\u5B9A\u30A8\u30C3\u30B8 "
                                            u8"\U0001F642 de la ligne; ");
    QString name;
    name.reserve(8000000 + words.size());
    while (name.size() < 8000000) {
        name += words;
    }
    name.truncate(8000000);
    return name;
}

inline std::vector<kind> all()
{
    const QString marks = stacked_marks();
    const QString ideographs_name = ideographs();
    const QString long_name = very_long();
    return {
        {"1,000,000 zero-width spaces", zero_width_spaces(), QString(kept_marks, QChar(0x200B))},
        {"a letter and 100,000 accents", marks, marks.left(1 + kept_marks)},
        {"100,000 pairs of direction controls", direction_pairs(), QString()},
        {"1,000,000 ideographs", ideographs_name, ideographs_name.left(512)},
        {"8,000,000 characters of several scripts", long_name, first_characters(long_name, 512)},
    };
}

} // namespace pathological_names
