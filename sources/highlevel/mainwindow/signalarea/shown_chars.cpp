#include "highlevel/mainwindow/signalarea/shown_chars.h"

#include "highlevel/mainwindow/signalarea/char_advances.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

enum class bidi { none, embedding, isolate, embedding_end, isolate_end };

bidi bidi_of(char32_t code)
{
    switch (code) {
    case 0x202A: // left-to-right embedding
    case 0x202B: // right-to-left embedding
    case 0x202D: // left-to-right override
    case 0x202E: // right-to-left override
        return bidi::embedding;
    case 0x2066: // left-to-right isolate
    case 0x2067: // right-to-left isolate
    case 0x2068: // first strong isolate
        return bidi::isolate;
    case 0x202C:
        return bidi::embedding_end;
    case 0x2069:
        return bidi::isolate_end;
    default:
        return bidi::none;
    }
}

void append(QString& text, char32_t code)
{
    if (QChar::requiresSurrogates(code)) {
        text += QChar(QChar::highSurrogate(code));
        text += QChar(QChar::lowSurrogate(code));
    } else {
        text += QChar(static_cast<ushort>(code));
    }
}

} // namespace

QString ShownChars::of(QStringView piece, CharAdvances& advances)
{
    // The open embeddings and isolates, each with where it starts in `shown`,
    // and those opened past the deepest (as a layout counts them).
    struct opened
    {
        bool isolate;
        int at;
    };
    std::vector<opened> open;
    int deeper_isolates = 0;
    int deeper_embeddings = 0;
    QString shown;
    // Where the last character with an advance ends in `shown`.
    int advanced_to = 0;
    int without_advance = 0;
    // What a pair held shows only when something in it has an advance.
    auto close = [&](const opened& pair, char32_t end) {
        if (advanced_to <= pair.at) {
            shown.truncate(pair.at);
        } else {
            append(shown, end);
        }
    };
    for (int i = 0, next = 0; i < piece.size() && shown.size() < most_chars; i = next) {
        const char32_t code = CharAdvances::code_at(piece, i, next);
        switch (bidi_of(code)) {
        case bidi::embedding:
        case bidi::isolate: {
            const bool isolate = bidi_of(code) == bidi::isolate;
            if (static_cast<int>(open.size()) < most_depth) {
                open.push_back({isolate, static_cast<int>(shown.size())});
                append(shown, code);
            } else if (isolate) {
                ++deeper_isolates;
            } else if (deeper_isolates == 0) {
                ++deeper_embeddings;
            }
            break;
        }
        case bidi::embedding_end:
            if (deeper_isolates > 0) {
                break;
            }
            if (deeper_embeddings > 0) {
                --deeper_embeddings;
            } else if (!open.empty() && !open.back().isolate) {
                close(open.back(), code);
                open.pop_back();
            }
            break;
        case bidi::isolate_end: {
            if (deeper_isolates > 0) {
                --deeper_isolates;
                break;
            }
            // It ends the embeddings opened inside the isolate with it.
            const auto isolate = std::find_if(open.rbegin(), open.rend(), [](const opened& o) { return o.isolate; });
            if (isolate == open.rend()) {
                break;
            }
            deeper_embeddings = 0;
            const opened pair = *isolate;
            open.erase(std::prev(isolate.base()), open.end());
            close(pair, code);
            break;
        }
        case bidi::none:
            if (advances.has_advance(code)) {
                without_advance = 0;
                append(shown, code);
                advanced_to = static_cast<int>(shown.size());
            } else if (without_advance < most_without_advance) {
                ++without_advance;
                append(shown, code);
            }
            break;
        }
    }
    return shown;
}
