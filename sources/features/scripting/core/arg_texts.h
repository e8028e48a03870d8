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
// An entry holds its script value, so the collector keeps it alive and its
// address names no other value while the entry lasts. Texts are kept for
// short strings and numbers only, whose text cannot change; a caller may
// also keep a small object (an array of channels) by its value alone, to
// read its current contents without the arguments object. Forms is what a
// caller derives from a text (a parsed colour, a mark type), made once per
// entry and reset with it.
//
// Belongs to one engine and is used on its call thread only; destroy it
// before the engine.
template <typename Forms>
class arg_texts
{
public:
    // Set-associative: a value may sit in any of the ways of its set, so
    // that a few hundred texts in use at once rarely push each other out.
    // A new value takes the oldest entry of its set that was not found since
    // the set last passed over it: texts a decoder keeps repeating stay
    // while a stream of ever new ones (packet contents) passes through.
    static constexpr std::size_t sets = 256;
    static constexpr std::size_t ways = 8; // one bit each in a set's found marks
    static constexpr int max_length = 64;

    struct entry
    {
        QScriptValue held;
        bool has_text = false; // false: an object kept by keep_object
        QString text;
        Forms forms;
    };

    arg_texts() : table(std::make_unique<std::array<set, sets>>()) {}

    // The entry of an argument with the given value word, or nullptr when
    // the value is not known.
    entry* find(std::uint64_t word)
    {
        set& candidates = set_of(word);
        for (std::size_t way = 0; way < ways; ++way) {
            if (candidates.words[way] == word) {
                candidates.found |= static_cast<std::uint8_t>(1U << way);
                return &candidates.entries[way];
            }
        }
        return nullptr;
    }

    // Remembers value (the argument whose word was read) with its text, in
    // place of the oldest entry of its set. Returns the entry, or nullptr
    // when the value is not kept (objects, long strings): the caller then
    // uses the text once.
    entry* keep(std::uint64_t word, const QScriptValue& value, const QString& text)
    {
        if (word == 0 || !(value.isNumber() || (value.isString() && text.size() <= max_length)))
            return nullptr;
        entry& slot = take(word, value);
        slot.has_text = true;
        slot.text = text;
        return &slot;
    }

    // Remembers an object argument by its value only (no text).
    void keep_object(std::uint64_t word, const QScriptValue& value)
    {
        if (word != 0 && value.isObject())
            take(word, value);
    }

private:
    struct set;

    // The oldest entry of the word's set not found since it was last passed
    // over (each passed one loses its mark), given to the value.
    entry& take(std::uint64_t word, const QScriptValue& value)
    {
        set& target = set_of(word);
        for (std::size_t pass = 0; pass < ways; ++pass) {
            const auto mark = static_cast<std::uint8_t>(1U << target.next);
            if ((target.found & mark) == 0)
                break;
            target.found = static_cast<std::uint8_t>(target.found & ~mark);
            target.next = (target.next + 1) % ways;
        }
        const std::size_t way = target.next;
        target.next = (target.next + 1) % ways;
        target.found = static_cast<std::uint8_t>(target.found & ~(1U << way));
        target.words[way] = word;
        entry& slot = target.entries[way];
        slot.held = value;
        slot.has_text = false;
        slot.text.clear();
        slot.forms = Forms{};
        return slot;
    }

    struct set
    {
        // The value words apart from the entries: a look-up reads one line.
        alignas(64) std::array<std::uint64_t, ways> words{}; // 0: free (no value has this word)
        std::array<entry, ways> entries;
        std::size_t next = 0; // where the search for the way the next new value takes begins
        std::uint8_t found = 0; // per way: found since the search last passed it
    };

    set& set_of(std::uint64_t word)
    {
        // Cells are aligned: the low bits carry nothing.
        return (*table)[static_cast<std::size_t>(((word >> 4) * 0x9E3779B97F4A7C15ULL) >> 32) % sets];
    }

    std::unique_ptr<std::array<set, sets>> table;
};

} // namespace script
