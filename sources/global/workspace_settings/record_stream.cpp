/*
 * Stops a reader on data it cannot take. The stream is marked corrupt before the throw, so a
 * caller that catches the exception still sees the failure in its status.
 */
#include "global/workspace_settings/record_stream.h"

#include <stdexcept>

namespace record_stream {

void refuse_version(QDataStream& in, const char* record, qint8 version)
{
    refuse(in, QStringLiteral("unknown %1 version %2").arg(QLatin1String(record)).arg(version));
}

void refuse(QDataStream& in, const QString& reason)
{
    in.setStatus(QDataStream::ReadCorruptData);
    throw std::runtime_error(reason.toStdString());
}

bool ok(const QDataStream& in)
{
    return in.status() == QDataStream::Ok;
}

} // namespace record_stream
