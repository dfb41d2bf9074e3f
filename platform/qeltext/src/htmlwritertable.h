// A table of the HTML writer's content: cells hold markup until the table
// is appended.
#pragma once

#include <string>
#include <vector>

#include "qel/refcountedobject.h"
#include "qel/textstream.h"

namespace QEL::Text {

class HtmlWriterTable final : public RefCountedObject<IHtmlTable> {
 public:
  static constexpr int kMaxCells = 100000;

  // Null for a size IHtmlContent::createTable refuses, or without memory.
  static HtmlWriterTable* create(int rows, int columns);
  // The table behind the interface when this library made it, else null
  // (no reference is added).
  static HtmlWriterTable* of(IHtmlTable* table);

  tresult setCell(int row, int column, const HtmlElement& element) override;

  // One row per line, every cell in a td element.
  void appendMarkup(std::string& out) const;

 private:
  HtmlWriterTable(int rows, int columns);
  ~HtmlWriterTable() override = default;

  void* otherInterface(const UID& requested) override;

  int rows_;
  int columns_;
  std::vector<std::string> cells_;  // row after row
};

}  // namespace QEL::Text
