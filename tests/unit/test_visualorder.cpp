// The order Tab takes through controls placed by position.
#include "core/uVisualOrder.h"
#include <gtest/gtest.h>

namespace {
struct Case {
    const char* name;
    std::vector<QRect> rects;
    std::vector<int> order;
};
}  // namespace

TEST(VisualOrder, ColumnsThenRows) {
    const Case cases[] = {
        {"empty", {}, {}},
        {"one", {QRect(5, 5, 10, 10)}, {0}},
        // Label-over-box rows with a box spanning both columns: read row by row.
        {"rows with a wide box",
         {QRect(190, 16, 200, 40), QRect(10, 16, 170, 40), QRect(10, 60, 380, 70), QRect(190, 136, 200, 40),
          QRect(10, 136, 170, 40)},
         {1, 0, 2, 4, 3}},
        // Three columns nobody crosses: down each column in turn.
        {"three columns",
         {QRect(170, 40, 130, 40), QRect(10, 40, 150, 40), QRect(310, 40, 170, 110), QRect(10, 84, 150, 40),
          QRect(170, 84, 130, 40), QRect(310, 186, 170, 22)},
         {1, 3, 0, 4, 2, 5}},
        // Slightly uneven tops still make one row.
        {"uneven row", {QRect(200, 12, 50, 20), QRect(10, 10, 50, 20), QRect(10, 40, 250, 20)}, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VisualOrder(c.rects), c.order);
    }
}
