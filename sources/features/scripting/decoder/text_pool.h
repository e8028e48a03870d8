#pragma once

#include <QSet>
#include <QString>

namespace script {

// Hands out one shared copy of each text a decoder repeats ("0x41", "UART"),
// so that the millions of items of a long capture point at a few hundred
// strings instead of each holding its own. Holds at most max_texts: once
// full it starts over, so decoders that write ever new texts keep nothing
// alive for long. Texts longer than max_length (packet data rows, mostly
// unique) pass through untouched. Not thread-safe: the owner serialises
// the calls.
class text_pool
{
public:
    static constexpr int max_texts = 4096;
    static constexpr int max_length = 32;

    // Equal to text; shares the storage of an equal text met before.
    QString shared(const QString& text);

    int size() const { return texts_.size(); }

private:
    QSet<QString> texts_;
};

} // namespace script
