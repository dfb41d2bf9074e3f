// The entries of one folder as Urls.
#pragma once

#include <string>
#include <vector>

#include "qel/filesystem.h"
#include "qel/refcountedobject.h"

namespace QEL {

class FileSystemIterator final : public RefCountedObject<IFileIterator> {
 public:
  struct Entry {
    std::string path;  // absolute POSIX path
    bool folder;
  };

  // Lists the folder at path now, sorted by name, keeping the entries that
  // the FileIteratorMode bits ask for. Each entry is handed out as a clone of
  // folderUrl set to the entry's path, so it keeps the folder's kind. Null
  // when the folder cannot be listed.
  static FileSystemIterator* create(const IUrlBase& folderUrl, const std::string& path, int mode);

  const IUrlBase* nextUrl() override;

 private:
  FileSystemIterator(IUrlBase* model, std::vector<Entry> entries) : model_(model), entries_(std::move(entries)) {}
  ~FileSystemIterator() override;

  IUrlBase* model_;
  std::vector<Entry> entries_;
  size_t next_ = 0;
  IUrlBase* current_ = nullptr;
};

}  // namespace QEL
