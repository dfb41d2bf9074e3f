/*
 * Cleans, splits and compares folder paths. normalizeFolderPath removes outer slashes and folds
 * inner runs, and parentFolderPath uses it to tidy the part it cuts off. The other functions work
 * on the text exactly as given.
 */
#include "app/plugins/folderpath.h"

#include <string>

namespace QEL {

String normalizeFolderPath(const String& path) {
  const std::u16string_view text(path.characters(), static_cast<size_t>(path.length()));
  size_t begin = 0;
  while (begin < text.size() && text[begin] == u'/') {
    ++begin;
  }
  size_t end = text.size();
  // Stopping at begin keeps a path made only of slashes from running past the start; it becomes
  // empty.
  while (end > begin && text[end - 1] == u'/') {
    --end;
  }
  std::u16string folded;
  folded.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    if (text[i] == u'/' && !folded.empty() && folded.back() == u'/') {
      continue;
    }
    folded.push_back(text[i]);
  }
  // Characters are only ever removed, so an equal length means an unchanged path.
  if (folded.size() == text.size()) {
    return path;
  }
  String result;
  result.assign(folded.c_str(), static_cast<int>(folded.size()));
  return result;
}

String parentFolderPath(const String& path) {
  const char16_t* characters = path.characters();
  for (int i = path.length() - 1; i > 0; --i) {
    if (characters[i] == u'/') {
      String head;
      path.substring(head, 0, i);
      // Cutting "a//b" at its last slash leaves "a/", which normalizing turns into "a".
      return normalizeFolderPath(head);
    }
  }
  return String();
}

String topFolderSegment(const String& path) {
  const char16_t* characters = path.characters();
  for (int i = 0; i < path.length(); ++i) {
    if (characters[i] == u'/') {
      if (i == 0) {
        break;
      }
      String head;
      path.substring(head, 0, i);
      return head;
    }
  }
  return path;
}

bool startsWith(const String& text, const String& prefix) {
  const int length = prefix.length();
  if (text.length() < length) {
    return false;
  }
  return std::u16string_view(text.characters(), static_cast<size_t>(length)) ==
         std::u16string_view(prefix.characters(), static_cast<size_t>(length));
}

bool isFolderOrBelow(const String& path, const String& folder) {
  if (path == folder) {
    return true;
  }
  const int length = folder.length();
  // The length test comes first so that the index stays inside the path. "a/b" is below "a", but
  // "ab" is not.
  return path.length() > length && path.characters()[length] == u'/' && startsWith(path, folder);
}

String textAfter(const String& text, int count) {
  String rest;
  if (count < text.length()) {
    text.substring(rest, count, text.length() - count);
  }
  return rest;
}

}  // namespace QEL
