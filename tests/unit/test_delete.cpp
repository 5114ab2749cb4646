// The height each section grid of the delete dialog gets.
#include "records/uDelete.h"
#include <gtest/gtest.h>

TEST(DeleteLayout, GridHeightSharesThePanel) {
    struct Case {
        int panel, sections, height;
    };
    // (panel - 20 x (sections - 1) - 20) / sections, rounded.
    const Case cases[] = {{400, 3, 113}, {400, 1, 380}, {101, 2, 31}, {100, 2, 30}, {300, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DeleteSectionGridHeight(c.panel, c.sections), c.height) << c.panel << " / " << c.sections;
}
