#pragma once

#include <QSet>
#include <QString>

namespace script {

// Hands out one shared copy of each text a decoder repeats ("0x41", "UART"),
// so that the millions of items of a long capture point at a few hundred
// strings instead of each holding its own. Holds at most max_texts, in two
// generations: when the newer one is full the older one is dropped and the
// newer one takes its place. A text met again while in the older generation
// moves to the newer one with its storage unchanged, so the texts a decoder
// keeps repeating keep their one copy (the item stores know texts by the
// address of their characters) while ever new ones (packet contents) pass
// through and are forgotten. Texts longer than max_length (packet data
// rows, mostly unique) pass through untouched. Not thread-safe: the owner
// serialises the calls.
class text_pool
{
public:
    static constexpr int max_texts = 4096;
    static constexpr int max_length = 32;

    // Equal to text; shares the storage of an equal text met before.
    QString shared(const QString& text);

    int size() const { return newer_.size() + older_.size(); }

private:
    static constexpr int generation_texts = max_texts / 2;

    QSet<QString> newer_;
    QSet<QString> older_;
};

} // namespace script
