/*
 * Looks a text up in the newer set, then the older, and keeps it in the newer.
 */
#include "features/scripting/decoder/text_pool.h"

#include <utility>

namespace script {

QString text_pool::shared(const QString& text)
{
    if (text.size() > max_length)
        return text;
    const auto found = newer_.constFind(text);
    if (found != newer_.constEnd())
        return *found;
    QString kept = text;
    const auto aged = older_.find(text);
    if (aged != older_.end()) {
        // Taken out before the sets rotate, as rotation discards what older_ still holds.
        kept = *aged;
        older_.erase(aged);
    }
    if (newer_.size() >= generation_texts) {
        older_ = std::move(newer_);
        newer_ = QSet<QString>();
    }
    newer_.insert(kept);
    return kept;
}

} // namespace script
