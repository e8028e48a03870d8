#pragma once

#include "vel_cpp/utils/list_stream.h"

#include <QDataStream>
#include <QList>
#include <QtGlobal>

// Helpers shared by the versioned readers of the workspace settings records.
namespace record_stream {

// A version this reader does not take: marks the stream corrupt and throws
// std::runtime_error, so the workspace file is refused instead of being read
// on from the wrong place.
[[noreturn]] void refuse_version(QDataStream& in, const char* record, qint8 version);
[[noreturn]] void refuse(QDataStream& in, const QString& reason);

bool ok(const QDataStream& in);

// Qt's list format, read without trusting its count.
using vel::read_list;
using vel::write_list;

} // namespace record_stream
