/*
 * Saves and loads one display row as a versioned binary record, and compares two rows. Writing
 * produces the newest layout; reading switches on the leading version byte and fills in scale 1
 * and offset 0 where a layout has none. The kind byte is converted last, after a known version.
 * The stream operators forward to write and read.
 */
#include "highlevel/workspace/element.h"

namespace {

// Older records kept the id in one byte of a signed field: the byte is
// sign-extended, as those files were read.
quint64 id_from_byte(qint32 value)
{
    // The low byte alone counts: 300 gives 44, while 200 becomes -56 and so the id
    // 18446744073709551560.
    return static_cast<quint64>(static_cast<qint64>(static_cast<qint8>(value & 0xFF)));
}

Element::kind_t kind_from_byte(qint8 value)
{
    return static_cast<Element::kind_t>(static_cast<std::uint32_t>(static_cast<qint32>(value)));
}

} // namespace

bool Element::operator==(const Element& other) const
{
    return id_ == other.id_ && kind_ == other.kind_ && label_ == other.label_ && visible_ == other.visible_ &&
           scale_ == other.scale_ && offset_ == other.offset_;
}

void Element::write(QDataStream& stream) const
{
    // The fields go out in the order and with the types that read expects for version 3; a change
    // to either needs a new version number and its own case there.
    stream << stream_version << static_cast<qint64>(id_) << static_cast<qint8>(kind_) << label_ << visible_
           << expanded_ << scale_ << offset_;
}

void Element::read(QDataStream& stream)
{
    qint8 version = 0;
    stream >> version;
    qint8 kind = 0;
    switch (version) {
    case 3:
    case 2: {
        qint64 id = 0;
        stream >> id >> kind >> label_ >> visible_ >> expanded_;
        id_ = static_cast<quint64>(id);
        if (version == 3) {
            stream >> scale_ >> offset_;
        } else {
            scale_ = 1.0;
            offset_ = 0.0;
        }
        break;
    }
    case 1: {
        qint8 id = 0;
        stream >> id >> kind >> label_ >> visible_ >> expanded_;
        id_ = id_from_byte(id);
        scale_ = 1.0;
        offset_ = 0.0;
        break;
    }
    case 0: {
        // This layout holds just an id and a kind, so label, visibility and expansion stay as they
        // were before the read.
        qint32 id = 0;
        stream >> id >> kind;
        id_ = id_from_byte(id);
        scale_ = 1.0;
        offset_ = 0.0;
        break;
    }
    default:
        // The rest of the record cannot be told apart from what follows.
        if (stream.status() == QDataStream::Ok)
            stream.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    kind_ = kind_from_byte(kind);
}

QDataStream& operator<<(QDataStream& stream, const Element& element)
{
    element.write(stream);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, Element& element)
{
    element.read(stream);
    return stream;
}
