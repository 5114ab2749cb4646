#pragma once
// The order a reader's eye takes through controls placed by position: side-by-side columns that
// no control crosses are read one after the other, each from top to bottom; otherwise rows from
// top to bottom, each from left to right.
#include <QRect>
#include <vector>

std::vector<int> VisualOrder(const std::vector<QRect>& rects);
