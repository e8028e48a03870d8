/*
 * Pins down the byte form of the waveform view record and what its reader does with current, older
 * and unknown versions. Fields the stream lacks are preset in the target, to prove that the reader
 * resets them.
 */
#include "global/workspace_settings/waveforms_set_stream.h"

#include <gtest/gtest.h>

#include "stream_test_util.h"

namespace {

TEST(WaveformsSetStream, DefaultRecordBytes)
{
    WaveformsSet set;
    set.setDefaults();
    const QByteArray bytes = written(set);
    // One version byte and three 8-byte values make 25; an 8-byte scale and six one-byte flags
    // make the other 14.
    ASSERT_EQ(bytes.size(), 39);
    EXPECT_EQ(bytes.left(25), stream_of(qint8(1), qint64(10), qint64(0), qint64(0)));
    EXPECT_EQ(bytes.right(14), QByteArray::fromHex("3FF0000000000000010101010100"));
}

TEST(WaveformsSetStream, RoundTripClearsTheCaptureFlag)
{
    WaveformsSet set;
    set.view_value_1 = -5;
    set.view_value_2 = 1LL << 40;
    set.view_value_3 = 9;
    set.view_scale = 2.5;
    set.v_grid = false;
    set.tb_visible = false;
    set.default_timeblock_info = true;
    WaveformsSet read;
    read.capture_flag = true;
    EXPECT_EQ(read_back(written(set), read), 0);
    EXPECT_EQ(read.view_value_1, -5);
    EXPECT_EQ(read.view_value_2, 1LL << 40);
    EXPECT_EQ(read.view_value_3, 9);
    EXPECT_EQ(read.view_scale, 2.5);
    EXPECT_FALSE(read.v_grid);
    EXPECT_TRUE(read.h_grid);
    EXPECT_FALSE(read.tb_visible);
    EXPECT_TRUE(read.default_timeblock_info);
    EXPECT_FALSE(read.capture_flag);
}

TEST(WaveformsSetStream, Version0LacksTheThirdValue)
{
    WaveformsSet read;
    // Version 0 goes straight from the second value to the scale, so the 77 must be replaced by 0
    // without taking bytes from the stream. The flags alternate, so reading two neighbours in the
    // wrong order would show.
    read.view_value_3 = 77;
    EXPECT_EQ(read_back(stream_of(qint8(0), qint64(3), qint64(4), 0.5, false, true, false, true, false, true),
                        read),
              0);
    EXPECT_EQ(read.view_value_1, 3);
    EXPECT_EQ(read.view_value_2, 4);
    EXPECT_EQ(read.view_value_3, 0);
    EXPECT_EQ(read.view_scale, 0.5);
    EXPECT_FALSE(read.v_grid);
    EXPECT_TRUE(read.h_grid);
    EXPECT_FALSE(read.time_mk);
    EXPECT_TRUE(read.mk_visible);
    EXPECT_FALSE(read.tb_visible);
    EXPECT_TRUE(read.default_timeblock_info);
}

TEST(WaveformsSetStream, UnknownVersionIsRefused)
{
    WaveformsSet read;
    QDataStream::Status status = QDataStream::Ok;
    EXPECT_EQ(refusal(stream_of(qint8(2), qint64(1)), read, &status), "unknown WaveformsSet version 2");
    EXPECT_EQ(status, QDataStream::ReadCorruptData);
    // Still the default, not the 1 that follows the version byte.
    EXPECT_EQ(read.view_value_1, 10);
}

} // namespace
