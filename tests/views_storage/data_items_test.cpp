/*
 * Checks the item objects one by one: the text forms of a hex item, the values that getters
 * return, the links between packet items, and the signals and the thread of a field item. In a
 * packet tree the parent holds its children strongly while a child refers to its parent weakly.
 * Letting go of the root therefore frees the tree, unless someone else still holds a child.
 */
#include "features/views_storage/decoder_item.h"
#include "features/views_storage/field_item.h"
#include "features/views_storage/hex_item.h"
#include "features/views_storage/packetdata/packet_item.h"
#include "features/views_storage/raw_item.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

TEST(HexItem, TextForms)
{
    struct Case
    {
        quint8 byte;
        QString form0;
        QString form1;
    };
    // Form 0 is two lower-case hex digits, form 1 a single character. Bytes from 80 up are no
    // complete UTF-8 character on their own and give U+FFFD: C3, for example, only opens a
    // two-byte sequence.
    const Case cases[] = {
        {0x0A, "0a", QString(QChar(0x0A))},
        {0xFF, "ff", QString(QChar(0xFFFD))},
        {0x41, "41", "A"},
        {0xC3, "c3", QString(QChar(0xFFFD))},
        {0x00, "00", QString(QChar(0x00))},
        {0x80, "80", QString(QChar(0xFFFD))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        HexItem item(0, 1, c.byte, 0, 10, 20);
        EXPECT_EQ(item.byte(), c.byte);
        EXPECT_EQ(item.text(0), c.form0);
        EXPECT_EQ(item.text(1), c.form1);
        // Byte 00 has to give a string with one null character, not an empty string.
        EXPECT_EQ(item.text(1).size(), 1);
    }
}

TEST(HexItem, UnknownFormIsEmptyAndLeavesTheCacheIntact)
{
    HexItem item(4, 1, 0x0A, 2, 10, 20);
    // The unknown forms are asked for first, so anything they left behind would show in the two
    // valid forms below.
    EXPECT_EQ(item.text(2), "");
    EXPECT_EQ(item.text(-1), "");
    EXPECT_EQ(item.text(0), "0a");
    EXPECT_EQ(item.text(1), QString(QChar(0x0A)));
}

TEST(DataItems, BaseFieldsAsGiven)
{
    const QSharedPointer<BaseDataItem> raw(new RawItem(7, 99, -2, 100, 200, "text"));
    EXPECT_EQ(raw->index(), 7);
    EXPECT_EQ(raw->sourceId(), 99u);
    // The channel is signed and may be negative.
    EXPECT_EQ(raw->channel(), -2);
    EXPECT_EQ(raw->startSample(), 100);
    EXPECT_EQ(raw->endSample(), 200);
    EXPECT_EQ(raw.staticCast<RawItem>()->content(), "text");

    const DecoderItem decoder(1, 2, 3, 4, 5, QStringList{"a"}, {4, 5},
                              {script::dec_item::sample_point::up, script::dec_item::sample_point::down}, 2,
                              "extra");
    EXPECT_EQ(decoder.content(), QStringList{"a"});
    EXPECT_EQ(decoder.samplePoints(), (QList<qint64>{4, 5}));
    EXPECT_EQ(decoder.samplePointTypes().size(), 2);
    EXPECT_EQ(decoder.emphasis(), 2);
    EXPECT_EQ(decoder.text(), "extra");
}

TEST(PacketItem, ParentLinkAndChildren)
{
    BaseDataItemPtr root(new PacketItem(5, {}, 1, 0, 0, 10, "root", "r", Qt::red, Qt::blue));
    BaseDataItemPtr child(new PacketItem(6, root, 1, 0, 2, 3, "child", "c", Qt::red, Qt::blue));
    auto* rootPacket = static_cast<PacketItem*>(root.data());
    auto* childPacket = static_cast<PacketItem*>(child.data());
    // The constructor argument gives the child its link up, and addChild gives the root its link
    // down. The tree needs both steps.
    rootPacket->addChild(child);

    EXPECT_EQ(rootPacket->parentIndex(), -1);
    EXPECT_TRUE(rootPacket->parent().isNull());
    EXPECT_EQ(childPacket->parentIndex(), 5);
    EXPECT_EQ(childPacket->parent(), root);
    ASSERT_EQ(rootPacket->children().size(), 1);
    EXPECT_EQ(rootPacket->children().first(), child);
    EXPECT_EQ(childPacket->title(), "child");
    EXPECT_EQ(childPacket->titleColor(), QColor(Qt::red));
    EXPECT_EQ(childPacket->contentColor(), QColor(Qt::blue));
}

TEST(PacketItem, RootAndChildrenAreFreedTogether)
{
    // Weak pointers watch the items without keeping them alive. If the child held its root
    // strongly, the two would keep each other and neither pointer would become null.
    QWeakPointer<BaseDataItem> watchRoot;
    QWeakPointer<BaseDataItem> watchChild;
    {
        BaseDataItemPtr root(new PacketItem(0, {}, 1, 0, 0, 10, "root", "", {}, {}));
        BaseDataItemPtr child(new PacketItem(1, root, 1, 0, 2, 3, "child", "", {}, {}));
        static_cast<PacketItem*>(root.data())->addChild(child);
        watchRoot = root;
        watchChild = child;
    }
    EXPECT_TRUE(watchRoot.isNull());
    EXPECT_TRUE(watchChild.isNull());
}

TEST(PacketItem, ChildOutlivingItsRootKeepsItsParentIndex)
{
    BaseDataItemPtr child;
    {
        BaseDataItemPtr root(new PacketItem(3, {}, 1, 0, 0, 10, "root", "", {}, {}));
        // The root dies at the end of this block while the child lives on. The child keeps the
        // parent's index as a number of its own, so 3 can still be read when parent() is already
        // null.
        child.reset(new PacketItem(4, root, 1, 0, 2, 3, "child", "", {}, {}));
        static_cast<PacketItem*>(root.data())->addChild(child);
    }
    auto* packet = static_cast<PacketItem*>(child.data());
    EXPECT_EQ(packet->parentIndex(), 3);
    EXPECT_TRUE(packet->parent().isNull());
}

TEST(FieldItem, SettersNotifyEveryTime)
{
    FieldItem field(QVariant("x"), Qt::green);
    QSignalSpy valueSpy(&field, &FieldItem::valueChanged);
    QSignalSpy colorSpy(&field, &FieldItem::colorChanged);
    // Setting the value it already has notifies as well, hence two value signals here and one for
    // the unchanged colour.
    field.setValue(QVariant("x"));
    field.setValue(QVariant("y"));
    field.setColor(Qt::green);
    EXPECT_EQ(valueSpy.count(), 2);
    EXPECT_EQ(colorSpy.count(), 1);
    EXPECT_EQ(field.value().toString(), "y");
    EXPECT_EQ(field.property("color").value<QColor>(), QColor(Qt::green));
}

TEST(FieldItem, CreatedOnAWorkerLivesOnTheApplicationThread)
{
    QSharedPointer<FieldItem> field;
    // The creating thread ends before the item is used. A QObject that still belonged to it would
    // get no more queued events, so the item has to end up on the application's thread.
    std::thread worker([&field] { field = FieldItem::createShared(42, Qt::yellow); });
    // The join also makes the worker's write to field visible to this thread.
    worker.join();
    ASSERT_FALSE(field.isNull());
    EXPECT_EQ(field->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(field->value().toInt(), 42);
    EXPECT_EQ(field->color(), QColor(Qt::yellow));
}
