/*
 * Pairs the lines of two texts in both directions. Equal leading and trailing lines are paired
 * directly. The middle is aligned through a longest-common-subsequence table that is filled from
 * the end and walked from the start. Each match writes both vectors as 1-based lines, so a line
 * left at 0 has no partner.
 */
#include "ide/debug/line_map.h"

#include <QStringList>
#include <algorithm>

namespace {
// Cells of the table of common lengths: beyond it the middle is left unmatched.
constexpr size_t kMaxCells = 4000000;
}  // namespace

LineMap::LineMap(const QString& from, const QString& to) {
    const QStringList a = from.split(QLatin1Char('\n'));
    const QStringList b = to.split(QLatin1Char('\n'));
    const int n = a.size(), m = b.size();
    forward_.assign(size_t(n), 0);
    backward_.assign(size_t(m), 0);
    const auto match = [this](int i, int j) {  // 0-based
        forward_[size_t(i)] = j + 1;
        backward_[size_t(j)] = i + 1;
    };
    int head = 0;
    while (head < n && head < m && a.at(head) == b.at(head)) {
        match(head, head);
        ++head;
    }
    int tail = 0;
    // The bounds n - head and m - head keep the tail from reusing lines the head matched; from "a
    // x b" to "a b" gives head 1, tail 1.
    while (tail < n - head && tail < m - head && a.at(n - 1 - tail) == b.at(m - 1 - tail)) {
        match(n - 1 - tail, m - 1 - tail);
        ++tail;
    }
    const int rows = n - head - tail, cols = m - head - tail;
    // In that example rows is 1 and cols is 0, so "x" stays unmatched. A 2000-by-2000 middle needs
    // 2001 × 2001 = 4,004,001 cells, over the limit, and stays unmatched too.
    if (rows == 0 || cols == 0 || size_t(rows + 1) * size_t(cols + 1) > kMaxCells) return;
    // common[i][j]: the longest common subsequence of the middle's lines from i and from j on.
    std::vector<int> common(size_t(rows + 1) * size_t(cols + 1), 0);
    const auto cell = [&common, cols](int i, int j) -> int& {
        return common[size_t(i) * size_t(cols + 1) + size_t(j)];
    };
    // Filled from the bottom right so that cells i+1 and j+1 are ready; row rows and column cols
    // stay 0 as the empty-suffix base.
    for (int i = rows - 1; i >= 0; --i)
        for (int j = cols - 1; j >= 0; --j)
            cell(i, j) =
                a.at(head + i) == b.at(head + j) ? cell(i + 1, j + 1) + 1 : std::max(cell(i + 1, j), cell(i, j + 1));
    for (int i = 0, j = 0; i < rows && j < cols;) {
        if (a.at(head + i) == b.at(head + j)) {
            match(head + i, head + j);
            ++i, ++j;
        } else if (cell(i + 1, j) >= cell(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
}
