#pragma once

// One row of a workspace's waveform display: a logic channel, a bus or a
// virtual analog channel, with its legend label, visibility, expansion and
// the vertical scale and offset of an analog trace.

#include <QDataStream>
#include <QString>
#include <QtGlobal>

#include <cstdint>

class Element
{
public:
    // Stored as a signed byte and sign-extended, so a damaged byte gives a
    // kind of 3 or more, which is invalid.
    enum kind_t : std::uint32_t {
        channel = 0,
        bus = 1,
        vac = 2,
    };

    static constexpr quint64 no_id = 65535;
    static constexpr qint8 stream_version = 3;

    Element() = default;
    Element(quint64 id, kind_t kind) : id_(id), kind_(kind) {}

    bool is_channel() const { return kind_ == channel; }
    bool is_bus() const { return kind_ == bus; }
    bool is_vac() const { return kind_ == vac; }
    bool is_valid() const { return kind_ < 3; }
    kind_t get_kind() const { return kind_; }
    // no_id for an invalid kind.
    quint64 get_id() const { return is_valid() ? id_ : no_id; }
    bool is_visible() const { return visible_; }
    bool is_expanded() const { return expanded_; }
    QString get_label() const { return label_; }
    double get_scale() const { return scale_; }
    double get_offset() const { return offset_; }

    void set_visible(bool visible) { visible_ = visible; }
    void set_expanded(bool expanded) { expanded_ = expanded; }
    void set_label(const QString& label) { label_ = label; }
    void set_scale(double scale) { scale_ = scale; }
    void set_offset(double offset) { offset_ = offset; }

    // The expanded flag is a matter of display only and takes no part.
    bool operator==(const Element& other) const;
    bool operator!=(const Element& other) const { return !(*this == other); }

    // Always writes version 3.
    void write(QDataStream& stream) const;
    // Reads versions 0 to 3; after another version byte nothing more is read,
    // the element keeps its values and the stream is marked corrupt.
    void read(QDataStream& stream);

private:
    quint64 id_ = no_id;
    kind_t kind_ = channel;
    bool visible_ = true;
    bool expanded_ = true;
    QString label_;
    double scale_ = 1.0;
    double offset_ = 0.0;
};

QDataStream& operator<<(QDataStream& stream, const Element& element);
QDataStream& operator>>(QDataStream& stream, Element& element);
