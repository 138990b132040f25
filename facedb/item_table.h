#pragma once
// What every table of list items shares (the input types, the methods, the metrics): rows
// with a Text and an Index, row i holding index i, so that an item's index is its place in the
// list the user sees and the number saved networks and scripts store.
//
// Requires: Row has `const char* Text` and `int Index`.

#include <span>
#include <vector>

// Whether row i has index i for every row (for a static_assert beside the table).
template <class Row>
constexpr bool IndexesInOrder(std::span<const Row> rows) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Index != static_cast<int>(i)) return false;
    return true;
}

// The row of an index; nullptr outside the table.
template <class Row>
const Row* RowAt(std::span<const Row> rows, int index) {
    return index >= 0 && index < static_cast<int>(rows.size()) ? &rows[static_cast<std::size_t>(index)] : nullptr;
}

// The rows' texts in index order.
template <class Row>
std::vector<const char*> RowTexts(std::span<const Row> rows) {
    std::vector<const char*> texts;
    for (const Row& row : rows) texts.push_back(row.Text);
    return texts;
}
