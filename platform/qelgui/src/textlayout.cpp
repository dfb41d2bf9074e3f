/*
 * Counts lines in one pass without storing any: the scan measures each word in code points and
 * hands its length to a counter that fills lines greedily.
 */
#include "textlayout.h"

namespace QEL {

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Fills one paragraph word by word.
class LineCounter {
 public:
  LineCounter(int64_t columns, bool wrap) : columns_(wrap && columns > 0 ? columns : 0) {}

  void addWord(int64_t length) {
    if (length == 0) {
      return;
    }
    // With 10 columns and 6 used, a word of 3 fits (6 + 1 + 3 = 10); one of 4 starts a new line.
    if (used_ > 0) {
      if (columns_ == 0 || used_ + 1 + length <= columns_) {
        used_ += 1 + length;
        return;
      }
      ++lines_;
      used_ = 0;
    }
    // A word wider than a line is cut into whole lines.
    if (columns_ > 0 && length > columns_) {
      // Subtracting 1 keeps an exactly full line open: with 10 columns, length 20 adds one line
      // and leaves 10, length 25 adds two and leaves 5.
      lines_ += (length - 1) / columns_;
      length = (length - 1) % columns_ + 1;
    }
    used_ = length;
  }
  void endParagraph() {
    ++lines_;
    used_ = 0;
  }
  int64_t lines() const { return lines_; }

 private:
  int64_t columns_;
  int64_t used_ = 0;
  int64_t lines_ = 0;
};

}  // namespace

int64_t countTextLines(const char* text, int64_t columns, bool wrap, bool keepBreaks) {
  LineCounter counter(columns, wrap);
  int64_t word = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (isContinuationByte(*c)) {
      continue;
    }
    const bool lineFeed = *c == '\n';
    if (*c == ' ' || *c == '\t' || *c == '\r' || lineFeed) {
      counter.addWord(word);
      word = 0;
      if (lineFeed && keepBreaks) {
        counter.endParagraph();
      }
      continue;
    }
    ++word;
  }
  counter.addWord(word);
  counter.endParagraph();
  return counter.lines();
}

}  // namespace QEL
