#include "filesystemiterator.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

namespace QEL {

FileSystemIterator* FileSystemIterator::create(const IUrlBase& folderUrl, const std::string& path, int mode) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<Entry> entries;
  // Stepped with error codes: a folder that fails half-way is not listed at
  // all rather than listed in part.
  for (fs::directory_iterator walk(fs::path(path), error); !error && walk != fs::directory_iterator();
       walk.increment(error)) {
    // Symbolic links count as what they lead to; a dangling one as a file.
    std::error_code kindError;
    const bool folder = walk->is_directory(kindError);
    const int wanted = folder ? FileIteratorMode::kFolders : FileIteratorMode::kFiles;
    if ((mode & wanted) != 0) {
      entries.push_back(Entry{walk->path().string(), folder});
    }
  }
  if (error) {
    return nullptr;
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });

  IUrlBase* model = nullptr;
  folderUrl.clone(model);
  if (model == nullptr) {
    return nullptr;
  }
  auto* iterator = new (std::nothrow) FileSystemIterator(model, std::move(entries));
  if (iterator == nullptr) {
    model->release();
  }
  return iterator;
}

FileSystemIterator::~FileSystemIterator() {
  if (current_ != nullptr) {
    current_->release();
  }
  model_->release();
}

const IUrlBase* FileSystemIterator::nextUrl() {
  if (current_ != nullptr) {
    current_->release();
    current_ = nullptr;
  }
  if (next_ >= entries_.size()) {
    return nullptr;
  }
  const Entry& entry = entries_[next_++];
  model_->clone(current_);
  if (current_ != nullptr) {
    current_->fromPosixPath(entry.path.c_str(), entry.folder ? IUrlBase::kFolder : IUrlBase::kFile);
  }
  return current_;
}

}  // namespace QEL
