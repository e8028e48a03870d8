#pragma once

#include <QScriptValue>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace script {

// The texts of the string arguments that native calls receive, kept by the
// identity of the script value: decoders pass the same few strings millions
// of times (mark letters, cached item texts, colours), and reading a string
// argument the public way builds an arguments object and a copy of the text
// for every call.
//
// An entry holds its script value, so the collector keeps the string alive
// and its address names no other value while the entry lasts. Only short
// strings and numbers are kept: their text cannot change. Forms is what a
// caller derives from a text (a parsed colour, a mark type), made once per
// entry and reset with it.
//
// Belongs to one engine and is used on its call thread only; destroy it
// before the engine.
template <typename Forms>
class arg_texts
{
public:
    static constexpr std::size_t capacity = 1024;
    static constexpr int max_length = 64;

    struct entry
    {
        std::uint64_t word = 0;
        QScriptValue held;
        QString text;
        Forms forms;
    };

    arg_texts() : table(std::make_unique<std::array<entry, capacity>>()) {}

    // The entry of an argument with the given value word, or nullptr when
    // the value is not known.
    entry* find(std::uint64_t word)
    {
        entry& candidate = (*table)[slot_of(word)];
        if (candidate.word != word || !candidate.held.isValid())
            return nullptr;
        return &candidate;
    }

    // Remembers value (the argument whose word was read) with its text, in
    // place of what its slot held. Returns the entry, or nullptr when the
    // value is not kept (objects, long strings): the caller then uses the
    // text once.
    entry* keep(std::uint64_t word, const QScriptValue& value, const QString& text)
    {
        if (!(value.isNumber() || (value.isString() && text.size() <= max_length)))
            return nullptr;
        entry& slot = (*table)[slot_of(word)];
        slot.word = word;
        slot.held = value;
        slot.text = text;
        slot.forms = Forms{};
        return &slot;
    }

private:
    static std::size_t slot_of(std::uint64_t word)
    {
        // Cells are aligned: the low bits carry nothing.
        return static_cast<std::size_t>(((word >> 4) * 0x9E3779B97F4A7C15ULL) >> 40) % capacity;
    }

    std::unique_ptr<std::array<entry, capacity>> table;
};

} // namespace script
