/*
 * Keeps a grid of cells as finished markup in one vector. An element is rendered when it is set,
 * so a table placed in a cell is a snapshot that later changes to it do not reach.
 */
#include "htmlwritertable.h"

#include <new>
#include <utility>

#include "htmlwritermarkup.h"

namespace QEL::Text {
namespace {

// Answered only by this library's tables, so that an element naming a table
// made elsewhere is refused instead of being read as one of ours.
constexpr UID kOwnTableKey = makeUID(0x9663685F, 0x6467, 0x4070, 0xA7C8, 0x8F9D61C19886);

}  // namespace

HtmlWriterTable* HtmlWriterTable::create(int rows, int columns) {
  // Dividing avoids an overflow of rows * columns, and columns is tested first so it is never zero
  // here. With 3 columns the limit is 33333 rows; zero rows are allowed.
  if (rows < 0 || columns < 1 || rows > kMaxCells / columns) {
    return nullptr;
  }
  try {
    return new HtmlWriterTable(rows, columns);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HtmlWriterTable::HtmlWriterTable(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(size_t(rows) * size_t(columns)) {}

HtmlWriterTable* HtmlWriterTable::of(IHtmlTable* table) {
  void* own = nullptr;
  if (table == nullptr || table->queryInterface(kOwnTableKey, &own) != kResultOk || own == nullptr) {
    return nullptr;
  }
  auto* found = static_cast<HtmlWriterTable*>(own);
  // The query's reference is given back at once, so the pointer is good only while the caller's
  // own reference lasts.
  found->release();
  return found;
}

void* HtmlWriterTable::otherInterface(const UID& requested) { return requested == kOwnTableKey ? this : nullptr; }

tresult HtmlWriterTable::setCell(int row, int column, const HtmlElement& element) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) {
    return kResultFailed;
  }
  // Rendered aside first, so a refused element leaves the cell's earlier markup in place.
  std::string markup;
  if (!HtmlWriterMarkup::appendElement(markup, element)) {
    return kResultFailed;
  }
  // In a table of 4 columns, row 2 and column 1 give index 9.
  cells_[size_t(row) * size_t(columns_) + size_t(column)] = std::move(markup);
  return kResultOk;
}

void HtmlWriterTable::appendMarkup(std::string& out) const {
  out += "<table>\n";
  for (int row = 0; row < rows_; ++row) {
    out += "<tr>";
    for (int column = 0; column < columns_; ++column) {
      out += "<td>";
      out += cells_[size_t(row) * size_t(columns_) + size_t(column)];
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table>\n";
}

}  // namespace QEL::Text
