/*
 * Checks how an Element compares and how it passes through a QDataStream, in version 3 and in the
 * older versions 0 to 2. bytes_of builds the input, either with the element's own writer or field
 * by field, and read_into hands it to the reader and reports how far it got. The tests of older
 * and unknown versions start from vac_element, whose fields all differ from a default element's,
 * so that a field kept, reset or taken from the bytes can be told apart.
 */
#include "highlevel/workspace/element.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

QByteArray bytes_of(const std::function<void(QDataStream&)>& write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    write(out);
    return bytes;
}

// Reads the bytes into the element; returns how many bytes were consumed.
qint64 read_into(Element& element, const QByteArray& bytes)
{
    QBuffer buffer;
    // QBuffer refuses setData once it is open, so the bytes go in first.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    in >> element;
    return buffer.pos();
}

Element vac_element()
{
    Element element(7, Element::vac);
    element.set_label(QStringLiteral("A 7"));
    element.set_visible(false);
    element.set_expanded(false);
    element.set_scale(3.5);
    element.set_offset(-1.25);
    return element;
}

TEST(Element, DefaultsAndKinds)
{
    const Element none;
    EXPECT_EQ(none.get_id(), 65535u);
    EXPECT_TRUE(none.is_channel());
    EXPECT_TRUE(none.is_visible());
    EXPECT_TRUE(none.is_expanded());
    EXPECT_TRUE(none.get_label().isEmpty());
    EXPECT_EQ(none.get_scale(), 1.0);
    EXPECT_EQ(none.get_offset(), 0.0);

    EXPECT_TRUE(Element(3, Element::bus).is_bus());
    EXPECT_TRUE(Element(3, Element::vac).is_vac());
    // A kind outside the enumeration drops the id passed in: 3 becomes 65535, the id a default
    // element has too. Only is_valid tells the two apart, not the id.
    const Element invalid(3, static_cast<Element::kind_t>(3));
    EXPECT_FALSE(invalid.is_valid());
    EXPECT_EQ(invalid.get_id(), 65535u);
}

TEST(Element, EqualityIgnoresOnlyTheExpandedFlag)
{
    Element a = vac_element();
    Element b = vac_element();
    b.set_expanded(true);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);

    const std::function<void(Element&)> changes[] = {
        [](Element& e) { e.set_label(QStringLiteral("other")); },
        [](Element& e) { e.set_visible(true); },
        [](Element& e) { e.set_scale(1.0); },
        [](Element& e) { e.set_offset(0.0); },
        [](Element& e) { e = Element(8, Element::vac); },
        [](Element& e) { e = Element(7, Element::bus); },
    };
    for (const auto& change : changes) {
        // A fresh element each time, so no change builds on the one before.
        Element changed = vac_element();
        change(changed);
        EXPECT_FALSE(changed == a);
        EXPECT_TRUE(changed != a);
    }

    Element nan = vac_element();
    // The scale is compared as a plain double, and NaN differs from itself; equality therefore has
    // no shortcut for comparing an element with itself.
    nan.set_scale(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
}

TEST(Element, Version3RoundTripsEveryFieldWithTheExpandedFlag)
{
    const Element written = vac_element();
    // A QString goes out as a 4-byte length and two bytes per UTF-16 unit, so "A 7" takes 10 bytes
    // and the record 1 + 8 + 1 + 10 + 2 + 16 = 38.
    const QByteArray bytes = bytes_of([&](QDataStream& out) { out << written; });
    // version, id, kind, label, two flags, two doubles
    EXPECT_EQ(bytes.size(), 1 + 8 + 1 + (4 + 2 * 3) + 2 + 16);
    EXPECT_EQ(bytes.at(0), 3);

    Element read;
    EXPECT_EQ(read_into(read, bytes), bytes.size());
    EXPECT_TRUE(read == written);
    // Checked apart because == ignores this flag; a default element is expanded, so false must
    // come from the bytes.
    EXPECT_FALSE(read.is_expanded());
    EXPECT_EQ(read.get_scale(), 3.5);
    EXPECT_EQ(read.get_offset(), -1.25);
}

TEST(Element, OlderVersions)
{
    const QString label = QStringLiteral("bus");
    // Version 2: no scale nor offset; they go back to 1.0 and 0.0.
    {
        Element read = vac_element();
        read_into(read, bytes_of([&](QDataStream& out) {
                      out << qint8(2) << qint64(300) << qint8(1) << label << true << false;
                  }));
        EXPECT_EQ(read.get_id(), 300u);
        EXPECT_TRUE(read.is_bus());
        EXPECT_EQ(read.get_label(), label);
        EXPECT_TRUE(read.is_visible());
        EXPECT_FALSE(read.is_expanded());
        EXPECT_EQ(read.get_scale(), 1.0);
        EXPECT_EQ(read.get_offset(), 0.0);
    }
    // Version 1: a one-byte id, sign-extended above 127.
    for (const auto& [stored, id] : {std::pair<qint8, quint64>{100, 100}, {qint8(-56), ~quint64{0} - 55}}) {
        Element read = vac_element();
        // The init-capture is needed because C++17 does not let a lambda capture a structured
        // binding directly.
        read_into(read, bytes_of([&, stored = stored](QDataStream& out) {
                      out << qint8(1) << stored << qint8(0) << label << true << true;
                  }));
        // -56 widened to 64 bits is 2^64 - 56, which the table writes as ~0 - 55.
        EXPECT_EQ(read.get_id(), id);
        EXPECT_EQ(read.get_scale(), 1.0);
    }
    // Version 0: the low byte of a 32-bit id, sign-extended; label and
    // flags stay as they were.
    {
        Element read = vac_element();
        const qint64 used =
            read_into(read, bytes_of([&](QDataStream& out) { out << qint8(0) << qint32(200) << qint8(0); }));
        // One byte of version, four of id and one of kind. The id 200 is 0xC8 in its low byte,
        // which read as a signed byte is -56.
        EXPECT_EQ(used, 6);
        EXPECT_EQ(read.get_id(), 18446744073709551560ull); // 2^64 - 56
        EXPECT_TRUE(read.is_channel());
        EXPECT_EQ(read.get_label(), QStringLiteral("A 7"));
        EXPECT_FALSE(read.is_visible());
        EXPECT_FALSE(read.is_expanded());
        EXPECT_EQ(read.get_scale(), 1.0);
        EXPECT_EQ(read.get_offset(), 0.0);
    }
}

TEST(Element, UnknownVersionConsumesOnlyItsByteChangesNothingAndMarksTheStreamCorrupt)
{
    Element read = vac_element();
    QBuffer buffer;
    // A complete element follows the unknown version byte, so a position of 1 shows that the
    // reader stopped by choice and not for lack of data.
    buffer.setData(bytes_of([&](QDataStream& out) { out << qint8(7) << vac_element(); }));
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    in >> read;
    EXPECT_EQ(buffer.pos(), 1);
    EXPECT_EQ(in.status(), QDataStream::ReadCorruptData);
    EXPECT_TRUE(read == vac_element());
    EXPECT_FALSE(read.is_expanded());
}

TEST(Element, DamagedKindByteIsInvalid)
{
    Element read;
    // A full version 3 record apart from its kind of -1; the id 4 is given up for 65535.
    read_into(read, bytes_of([&](QDataStream& out) {
                  out << qint8(3) << qint64(4) << qint8(-1) << QString() << true << true << 1.0 << 0.0;
              }));
    EXPECT_FALSE(read.is_valid());
    EXPECT_EQ(read.get_id(), 65535u);
}

} // namespace
