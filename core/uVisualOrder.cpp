/*
 * Returns the indexes of the rectangles in reading order. VisualOrder sorts them by left edge and
 * cuts them into columns, then RowOrder arranges each column into rows. Stable sorting keeps
 * rectangles with equal edges in a predictable order.
 */
#include "core/uVisualOrder.h"
#include <algorithm>
#include <numeric>

namespace {
std::vector<int> RowOrder(const std::vector<QRect>& r, std::vector<int> idx) {
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return r[a].top() < r[b].top(); });
    std::vector<int> out;
    for (size_t i = 0; i < idx.size();) {
        // A row: everything starting above the middle of its first control.
        const QRect& first = r[idx[i]];
        // A first control at top 100 with height 20 gives limit 110: top 109 joins the row, 110
        // starts the next. The minimum of 1 keeps the limit above the first top even for flat
        // controls.
        const int limit = first.top() + std::max(1, first.height() / 2);
        size_t j = i + 1;
        while (j < idx.size() && r[idx[j]].top() < limit) ++j;
        std::vector<int> row(idx.begin() + i, idx.begin() + j);
        std::stable_sort(row.begin(), row.end(), [&](int a, int b) { return r[a].left() < r[b].left(); });
        out.insert(out.end(), row.begin(), row.end());
        i = j;
    }
    return out;
}
}  // namespace

std::vector<int> VisualOrder(const std::vector<QRect>& r) {
    std::vector<int> idx(r.size());
    std::iota(idx.begin(), idx.end(), 0);
    if (r.size() < 2) return idx;
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return r[a].left() < r[b].left(); });
    // Columns: runs of controls whose horizontal extents overlap.
    std::vector<std::vector<int>> columns;
    int right = 0;
    for (int i : idx) {
        if (columns.empty() || r[i].left() > right) {
            columns.emplace_back();
            right = r[i].right();
        } else {
            // Keeps the furthest edge, since a narrow control may follow a wide one that reaches
            // beyond it.
            right = std::max(right, r[i].right());
        }
        columns.back().push_back(i);
    }
    std::vector<int> out;
    for (const std::vector<int>& c : columns) {
        const std::vector<int> part = RowOrder(r, c);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}
