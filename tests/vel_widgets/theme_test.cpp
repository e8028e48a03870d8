#include "vel_widgets/theme/vel_color.h"

#include <gtest/gtest.h>

using Vel_widgets::Vel_color;

TEST(Theme, Placeholder)
{
    EXPECT_EQ(Vel_color::getColor(2).name(), "#3070a0");
}
