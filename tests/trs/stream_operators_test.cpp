#include "vel_cpp/utils/stream_operators.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

template <class T>
QByteArray written(const T& value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    return bytes;
}

template <class T>
T read_back(const QByteArray& bytes, T value = T())
{
    QDataStream in(bytes);
    in >> value;
    return value;
}

} // namespace

TEST(StreamOperators, ByteVectorIsACountThenTheBytes)
{
    EXPECT_EQ(written(std::vector<std::uint8_t>{}), QByteArray(8, '\0'));
    EXPECT_EQ(written(std::vector<std::uint8_t>{0x01, 0xFF}), QByteArray::fromHex("000000000000000201ff"));
    EXPECT_EQ(read_back<std::vector<std::uint8_t>>(QByteArray::fromHex("000000000000000201ff")),
              (std::vector<std::uint8_t>{0x01, 0xFF}));
    // A count of 0 empties what was there.
    EXPECT_TRUE(read_back(QByteArray(8, '\0'), std::vector<std::uint8_t>{1, 2, 3}).empty());
}

TEST(StreamOperators, StringTravelsLikeItsBytes)
{
    const std::string text("A\0b", 3);
    EXPECT_EQ(written(text), QByteArray::fromHex("0000000000000003410062"));
    EXPECT_EQ(read_back<std::string>(written(text)), text);
    EXPECT_EQ(read_back<std::string>(written(std::string())), std::string());
}

TEST(StreamOperators, VectorsOfRecordsUseTheRecordsEncoding)
{
    const std::vector<QString> names{QStringLiteral("SDA"), QString(), QStringLiteral("µs")};
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << static_cast<qint64>(names.size());
        for (const QString& name : names)
            out << name;
    }
    EXPECT_EQ(written(names), bytes);
    EXPECT_EQ(read_back<std::vector<QString>>(bytes), names);
    EXPECT_TRUE(read_back(QByteArray(8, '\0'), std::vector<QString>{QStringLiteral("x")}).empty());
}

TEST(StreamOperators, CountsBeyondTheDataAreRefusedBeforeAllocating)
{
    const QByteArray cases[] = {
        QByteArray::fromHex("ffffffffffffffff"),     // negative
        QByteArray::fromHex("00000000000000030102"), // three bytes announced, two there
        QByteArray::fromHex("7fffffffffffffff"),     // far beyond any file
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        QDataStream bytes_in(bytes);
        std::vector<std::uint8_t> data;
        EXPECT_THROW(bytes_in >> data, std::runtime_error);
        QDataStream strings_in(bytes);
        std::vector<QString> names;
        EXPECT_THROW(strings_in >> names, std::runtime_error);
    }
}

namespace {

// An element of 8 bytes in the stream whose constructions are counted.
struct counted_record
{
    static inline int constructed = 0;
    counted_record() { ++constructed; }
    qint64 value = 0;
};

QDataStream& operator>>(QDataStream& stream, counted_record& record)
{
    return stream >> record.value;
}

} // namespace

// The count is only checked against one byte per element: the vector must
// grow with the elements really read, not be sized by the count first.
TEST(StreamOperators, VectorsGrowWithWhatTheStreamHolds)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << qint64(800);
        for (qint64 k = 0; k < 100; ++k)
            out << k; // 800 bytes: as many as the count, a tenth of the records
    }
    counted_record::constructed = 0;
    QDataStream in(bytes);
    std::vector<counted_record> records;
    in >> records;
    EXPECT_NE(in.status(), QDataStream::Ok);
    EXPECT_LE(counted_record::constructed, 101);
    ASSERT_GE(records.size(), 100u);
    EXPECT_EQ(records[99].value, 99);

    // Existing elements are read in place and surplus ones dropped.
    QByteArray two;
    {
        QDataStream out(&two, QIODevice::WriteOnly);
        out << qint64(2) << qint64(7) << qint64(8);
    }
    std::vector<counted_record> three(3);
    QDataStream in_two(two);
    in_two >> three;
    ASSERT_EQ(three.size(), 2u);
    EXPECT_EQ(three[0].value, 7);
    EXPECT_EQ(three[1].value, 8);
}
