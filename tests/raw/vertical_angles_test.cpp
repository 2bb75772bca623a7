// The looked-up trigonometry of the vertical angles equals, bit for bit, what each measure
// would compute itself, also when more layouts come in turn than the cache keeps.
#include "raw/vertical_angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

struct Layout {
    double start;
    double step;
    int rows;
    bool freeSpan;
};

void expectRowsOf(VerticalAngleCache& cache, const Layout& layout)
{
    const auto shared = cache.rowsFor(layout.start, layout.step, layout.rows, layout.freeSpan);
    ASSERT_EQ(shared->size(), size_t(layout.rows));
    const VerticalAngleRow* rows = shared->data();
    for (int row = 0; row < layout.rows; ++row) {
        const double vertical = layout.start + row * layout.step;
        const double argument = layout.freeSpan ? vertical : std::numbers::pi / 2 - vertical;
        EXPECT_EQ(rows[row].sine, std::sin(argument)) << row;
        EXPECT_EQ(rows[row].cosine, std::cos(argument)) << row;
        if (layout.freeSpan) {
            EXPECT_EQ(rows[row].headPath, (21500 * std::cos(vertical / 2) - 27500) / std::sin(vertical / 2)) << row;
        }
    }
}

} // namespace

TEST(VerticalAngleCache, RowsEqualTheDirectComputationForEveryLayoutInTurn)
{
    // Six layouts, more than the cache keeps: four passes of one file, an older file's layout
    // with the same angles, and another column length.
    const Layout layouts[] = {{0.1, 0.002, 300, true},  {0.1005, 0.002, 300, true}, {0.101, 0.002, 300, true},
                              {0.1015, 0.002, 300, true}, {0.1, 0.002, 300, false}, {0.1, 0.002, 120, true}};
    VerticalAngleCache cache;
    for (int round = 0; round < 3; ++round)
        for (const Layout& layout : layouts)
            expectRowsOf(cache, layout);
}

TEST(VerticalAngleCache, RowsHeldByAColumnOutliveTheirEviction)
{
    VerticalAngleCache cache;
    const auto held = cache.rowsFor(0.2, 0.001, 50, true);
    const VerticalAngleRows copy = *held;
    // Five further layouts push the held one out of the cache and fill freed slots again.
    for (int layout = 1; layout <= 5; ++layout)
        cache.rowsFor(0.2 + layout * 0.01, 0.001, 50, true);
    ASSERT_EQ(held->size(), copy.size());
    for (size_t row = 0; row < copy.size(); ++row) {
        EXPECT_EQ((*held)[row].sine, copy[row].sine) << row;
        EXPECT_EQ((*held)[row].headPath, copy[row].headPath) << row;
    }
    EXPECT_NE(cache.rowsFor(0.2, 0.001, 50, true), held) << "an evicted layout is computed anew";
}
