#include "vel_cpp/utils/list_stream.h"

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
