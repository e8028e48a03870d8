/*
 * Holds one map for the whole process, created at the first access and reached through the_store.
 * Readers get copies and never a reference into the map, so nothing they hold depends on the lock
 * once a call has returned.
 */
#include "features/scripting/global_keys.h"

#include <mutex>

namespace script {
namespace global_keys {

namespace {

struct store
{
    std::mutex mutex;
    QMap<QString, QString> keys;
};

store& the_store()
{
    static store s;
    return s;
}

} // namespace

void set(const QString& id, const QString& value)
{
    store& s = the_store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.keys.insert(id, value);
}

bool get(const QString& id, QString& value)
{
    store& s = the_store();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto it = s.keys.constFind(id);
    // Looking for the entry itself tells a stored empty value, which answers true, from a missing
    // one.
    if (it == s.keys.constEnd()) {
        value.clear();
        return false;
    }
    value = it.value();
    return true;
}

QMap<QString, QString> snapshot()
{
    store& s = the_store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.keys;
}

void replace(const QMap<QString, QString>& keys)
{
    store& s = the_store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.keys = keys;
}

} // namespace global_keys
} // namespace script
