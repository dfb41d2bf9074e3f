// A CoreAttributes tree kept in a file under the user's application-data
// folder: JSON text, relaxed JSON or UBJSON, optionally zlib-compressed, and
// optionally as two twin files written in turn. Every save goes to a
// temporary file that is renamed over the old one, so an interrupted save
// never loses the last good state.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/data/coreattributes.h"
#include "core/io/corememorystream.h"
#include "core/io/corepath.h"

class CoreSettingsFile : public CoreAttributes {
 public:
  enum Option : int32_t {
    kCompressed = 1,      // the file is a zlib stream of the document (".zz")
    kTwinFiles = 2,       // saves alternate between the main file and its "_alt" twin
    kTwinIsCurrent = 8,   // the twin is the file the next load or save takes
  };

  CoreSettingsFile() = default;

  // Builds both paths under <application data>/Orvanto/<folder>/ and creates
  // the folders: <file><extension> and <file>_alt<extension>, with
  // ".bsettings" for UBJSON and ".settings" otherwise, then ".zz" when
  // compressed. An empty file name uses the folder name. A name that would
  // make the path too long is shortened to a prefix and a hash of the whole
  // name, so distinct names keep distinct files. With twin files the file
  // saved last becomes current: the later modification time to the
  // nanosecond, on a tie the higher save number (see CoreSettingsStamp),
  // and the main file when both tie.
  void setPath(std::string_view folderName, std::string_view fileName, int32_t format, int32_t options);

  // Reads the current file into the tree. A missing, unreadable or damaged
  // file answers false and leaves the tree as it was. With twin files the
  // other file is tried once when the current one fails; a load that
  // succeeds makes the other file current, so the next save does not
  // overwrite what was just read.
  bool load();

  // Writes the tree to the current file (through a temporary file renamed
  // over it); with twin files the other file becomes current.
  bool save();

  int32_t expectedSize() const { return expectedSize_; }
  // The initial capacity of the save buffer and the size hint of a
  // decompressing load; 0 for none.
  void setExpectedSize(int32_t size) { expectedSize_ = size > 0 ? size : 0; }
  int32_t format() const { return format_; }
  int32_t options() const { return options_; }
  const CorePath& mainPath() const { return mainPath_; }
  const CorePath& twinPath() const { return twinPath_; }
  const CorePath& currentPath() const;

 private:
  CoreMemoryStream* readFile(const CorePath& path) const;
  bool readInto(CoreMemoryStream* content);

  int32_t expectedSize_ = 0;
  int32_t format_ = 0;
  CorePath mainPath_;
  CorePath twinPath_;
  int32_t options_ = 0;
};
