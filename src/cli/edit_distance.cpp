/*
 * Computes the optimal string alignment distance with a full (|a|+1) by (|b|+1) table of edit
 * counts. Each cell is filled from its left, upper and diagonal neighbours, plus the cell two back
 * for a swap.
 */
#include "cli/edit_distance.h"

#include <algorithm>
#include <vector>

int editDistance(QStringView a, QStringView b)
{
    const std::size_t rows = std::size_t(a.size()) + 1;
    const std::size_t columns = std::size_t(b.size()) + 1;
    // d[i * columns + j]: the edits from the first i characters of a to the first j of b.
    std::vector<int> d(rows * columns);
    const auto at = [&](std::size_t i, std::size_t j) -> int & { return d[i * columns + j]; };
    // Reaching an empty prefix costs one deletion or one insertion a character.
    for (std::size_t i = 0; i < rows; ++i)
        at(i, 0) = int(i);
    for (std::size_t j = 0; j < columns; ++j)
        at(0, j) = int(j);
    for (std::size_t i = 1; i < rows; ++i) {
        for (std::size_t j = 1; j < columns; ++j) {
            const bool same = a[qsizetype(i - 1)] == b[qsizetype(j - 1)];
            // Deletion, insertion, or a substitution that is free when the characters match.
            int best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + (same ? 0 : 1)});
            // Swapping two neighbours costs one. For "--plto" and "--plot", the last two
            // characters are swapped, so the distance is 1.
            if (i > 1 && j > 1 && a[qsizetype(i - 1)] == b[qsizetype(j - 2)] && a[qsizetype(i - 2)] == b[qsizetype(j - 1)])
                best = std::min(best, at(i - 2, j - 2) + 1);
            at(i, j) = best;
        }
    }
    // Two empty strings give a 1 by 1 table and 0.
    return at(rows - 1, columns - 1);
}
