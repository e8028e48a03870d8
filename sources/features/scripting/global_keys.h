#pragma once

#include <QMap>
#include <QString>

namespace script {

// The key store that all scripts of the process share. Scripts run on many
// threads at once, so every access takes the store's lock.
namespace global_keys {

void set(const QString& id, const QString& value);
// False when no value is stored under the id.
bool get(const QString& id, QString& value);
QMap<QString, QString> snapshot();
void replace(const QMap<QString, QString>& keys);

} // namespace global_keys

} // namespace script
