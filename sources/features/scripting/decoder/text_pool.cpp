#include "features/scripting/decoder/text_pool.h"

namespace script {

QString text_pool::shared(const QString& text)
{
    if (text.size() > max_length)
        return text;
    const auto found = texts_.constFind(text);
    if (found != texts_.constEnd())
        return *found;
    if (texts_.size() >= max_texts)
        texts_.clear();
    texts_.insert(text);
    return text;
}

} // namespace script
