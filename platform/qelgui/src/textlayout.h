// How many lines a text takes when it is set in a given number of columns.
// Without a display every character is as wide as every other, so a layout
// is a matter of counting characters.
#pragma once

#include <cstdint>

namespace QEL {

// Lines of text (UTF-8, each code point one column). With wrap, a line
// breaks before a word that no longer fits in columns (a word longer than
// a whole line is cut); columns of 0 or less never wrap. With keepBreaks a
// line feed ends a line (so a text ending in one has an empty last line);
// otherwise it counts as a blank. Runs of blanks count as one. An empty
// text is one line.
int64_t countTextLines(const char* text, int64_t columns, bool wrap, bool keepBreaks);

}  // namespace QEL
