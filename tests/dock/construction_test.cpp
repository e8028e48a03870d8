/*
 * Builds the dock page alone and expects no workspace bound.
 */
#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include <gtest/gtest.h>

TEST(DockPageToolsBuild, ConstructsWithoutWorkspace)
{
    DockPageTools page(nullptr);
    EXPECT_EQ(page.workspace(), nullptr);
}
