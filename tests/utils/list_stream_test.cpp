#include "vel_cpp/utils/list_stream.h"

#include <QBuffer>
#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QByteArray qtForm(const QStringList& list)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << list;
    return bytes;
}

} // namespace

TEST(ListStream, SameFormAsQtBothWays)
{
    const QStringList list{QStringLiteral("/usr/bin/zelvaro"), QString(), QStringLiteral("é")};
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        vel::write_list(out, list);
    }
    EXPECT_EQ(bytes, qtForm(list));

    QDataStream in(bytes);
    QStringList read{QStringLiteral("old")};
    vel::read_list(in, read);
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(read, list);
}

// A count the data cannot hold allocates nothing up front and leaves the list
// empty, as does a list cut inside an element.
TEST(ListStream, CountOrElementsBeyondTheDataGiveAnEmptyList)
{
    QByteArray inflated;
    {
        QDataStream out(&inflated, QIODevice::WriteOnly);
        out << quint32(0x7fffffff) << QStringLiteral("only one");
    }
    const QByteArray whole = qtForm({QStringLiteral("a"), QStringLiteral("bcdef")});
    const QByteArray cases[] = {inflated, whole.left(whole.size() - 3), whole.left(2)};
    for (const QByteArray& bytes : cases) {
        QDataStream in(bytes);
        QStringList read{QStringLiteral("old")};
        vel::read_list(in, read);
        EXPECT_EQ(in.status(), QDataStream::ReadPastEnd);
        EXPECT_TRUE(read.isEmpty());
    }
}

namespace {

// A list of one element written as raw bytes: the element's announced length
// and then the bytes that follow it.
QByteArray oneElement(quint32 announced, const QByteArray& data, QDataStream::ByteOrder order)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(order);
    out << quint32(1) << announced;
    out.writeRawData(data.constData(), data.size());
    return bytes;
}

struct ElementCase {
    const char* what;
    quint32 announced;
    QByteArray data;
    QDataStream::ByteOrder order;
    QDataStream::Status text_status;
    QDataStream::Status bytes_status;
};

} // namespace

// Texts and byte arrays are read only once all the bytes they announce are
// there; what Qt itself accepts or rejects stays as it was, in either byte
// order.
TEST(ListStream, TextsAndByteArraysAreReadOnlyWhenTheirBytesAreThere)
{
    const QByteArray four("\0a\0b", 4);
    const ElementCase cases[] = {
        {"complete", 4, four, QDataStream::BigEndian, QDataStream::Ok, QDataStream::Ok},
        {"complete, little-endian", 4, QByteArray("a\0b\0", 4), QDataStream::LittleEndian, QDataStream::Ok,
         QDataStream::Ok},
        {"null element", 0xffffffffu, QByteArray(), QDataStream::BigEndian, QDataStream::Ok, QDataStream::Ok},
        {"empty element", 0, QByteArray(), QDataStream::BigEndian, QDataStream::Ok, QDataStream::Ok},
        {"long claim, few bytes", 0x7ffffffeu, four, QDataStream::BigEndian, QDataStream::ReadPastEnd,
         QDataStream::ReadPastEnd},
        {"long claim, little-endian", 0x00100000u, four, QDataStream::LittleEndian, QDataStream::ReadPastEnd,
         QDataStream::ReadPastEnd},
        {"one byte short", 6, four + QByteArray(1, 'c'), QDataStream::BigEndian, QDataStream::ReadPastEnd,
         QDataStream::ReadPastEnd},
        {"odd length", 3, four, QDataStream::BigEndian, QDataStream::ReadCorruptData, QDataStream::Ok},
        {"odd long claim", 0x7fffffffu, four, QDataStream::BigEndian, QDataStream::ReadCorruptData,
         QDataStream::ReadPastEnd},
    };
    for (const ElementCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = oneElement(c.announced, c.data, c.order);

        QDataStream texts_in(bytes);
        texts_in.setByteOrder(c.order);
        QStringList texts{QStringLiteral("old")};
        vel::read_list(texts_in, texts);
        EXPECT_EQ(texts_in.status(), c.text_status);
        EXPECT_EQ(texts.size(), c.text_status == QDataStream::Ok ? 1 : 0);

        QDataStream arrays_in(bytes);
        arrays_in.setByteOrder(c.order);
        QList<QByteArray> arrays{QByteArrayLiteral("old")};
        vel::read_list(arrays_in, arrays);
        EXPECT_EQ(arrays_in.status(), c.bytes_status);
        EXPECT_EQ(arrays.size(), c.bytes_status == QDataStream::Ok ? 1 : 0);
        if (c.announced == 0xffffffffu && !texts.isEmpty()) {
            EXPECT_TRUE(texts.front().isNull());
        }
    }
}

// Over a device that receives the bytes in pieces, a transaction that ends
// short of a long text is rolled back and the whole list reads once the rest
// has come.
TEST(ListStream, ATextArrivingInPiecesReadsOnceComplete)
{
    const QStringList list{QStringLiteral("first"), QString(300, QLatin1Char('x'))};
    const QByteArray whole = qtForm(list);
    QByteArray arrived;
    QBuffer device(&arrived);
    device.open(QIODevice::ReadWrite);
    QStringList read;
    for (int at = 0; at < whole.size(); at += 7) {
        device.seek(arrived.size());
        device.write(whole.mid(at, 7));
        device.seek(0);
        QDataStream in(&device);
        in.startTransaction();
        vel::read_list(in, read);
        const bool done = in.commitTransaction();
        EXPECT_EQ(done, at + 7 >= whole.size()) << "after " << at + 7 << " bytes";
        if (!done) {
            EXPECT_EQ(in.status(), QDataStream::ReadPastEnd);
        }
    }
    EXPECT_EQ(read, list);
}
