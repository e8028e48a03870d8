#pragma once

// Names of markers for the label benchmarks: words a person writes, and the
// long or costly names a file may bring, the same for a marker from one run
// to the next.

#include <QRandomGenerator>
#include <QString>

#include <cstdint>
#include <string>

namespace marker_names {

enum class name_kind {
    // Latin words.
    sentence,
    // Words of several scripts.
    mixed,
    // Characters that take no room, or many different ones.
    zero_width_spaces,
    accents,
    bidi_pairs,
    ideographs,
    letters,
};

struct names
{
    std::int64_t markers;
    // Characters at most (accents: after the "a"; bidi pairs: pairs).
    int characters;
    name_kind kind;
};

inline QString words_name(std::int64_t i, const names& kind)
{
    QString name = QStringLiteral("Marker %1: ").arg(i);
    const QString words =
        kind.kind == name_kind::mixed
            ? QString::fromUtf8(u8"Measured edge Μέτρηση края 測定エッジ 🙂 de la ligne; ")
            : QStringLiteral("Measured edge of the MOSI line after the Chip select went low; ");
    name.reserve(kind.characters + words.size());
    while (name.size() < kind.characters) {
        name += words;
    }
    name.truncate(kind.characters);
    if (name.at(name.size() - 1).isHighSurrogate())
        name.chop(1);
    return name;
}

// Latin words as UTF-8 at once: a name of a hundred million of them is made
// without a string of twice its size beside it.
inline std::string sentence_name(std::int64_t i, const names& kind)
{
    const std::string words = "Measured edge of the MOSI line after the Chip select went low; ";
    std::string name = "Marker " + std::to_string(i) + ": ";
    const auto length = static_cast<std::size_t>(kind.characters);
    name.reserve(length + words.size());
    while (name.size() < length) {
        name += words;
    }
    name.resize(length);
    return name;
}

// Characters of the first plane of one category drawn at random.
inline QString random_name(std::int64_t i, const names& kind)
{
    QRandomGenerator random(static_cast<quint32>(i + 1));
    QString name;
    name.reserve(kind.characters);
    while (name.size() < kind.characters) {
        if (kind.kind == name_kind::ideographs) {
            name += QChar(static_cast<ushort>(0x4E00 + random.bounded(0x9FFF - 0x4E00 + 1)));
            continue;
        }
        const QChar c(static_cast<ushort>(random.bounded(0x10000)));
        if (c.isLetter() && !c.isSurrogate()) {
            name += c;
        }
    }
    return name;
}

// A name of that kind and length, different for each marker where it can
// be.
inline std::string long_name(std::int64_t i, const names& kind)
{
    switch (kind.kind) {
    case name_kind::sentence:
        return sentence_name(i, kind);
    case name_kind::mixed:
        return words_name(i, kind).toStdString();
    case name_kind::zero_width_spaces:
        return QString(kind.characters, QChar(0x200B)).toStdString();
    case name_kind::accents:
        return (QStringLiteral("a") + QString(kind.characters, QChar(0x0301))).toStdString();
    case name_kind::bidi_pairs:
        return QString::fromUtf16(u"\u202E\u202C").repeated(kind.characters).toStdString();
    case name_kind::ideographs:
    case name_kind::letters:
        return random_name(i, kind).toStdString();
    }
    return {};
}

} // namespace marker_names
