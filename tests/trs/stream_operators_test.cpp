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
