#include "core/settings/coresettingsfile.h"

#include <memory>
#include <string>

#include "core/data/coredocument.h"
#include "core/io/corefilecodec.h"
#include "core/io/corefilestream.h"
#include "core/io/corefilesystem.h"
#include "core/io/corewholefile.h"
#include "core/settings/coresettingsstamp.h"

namespace {

constexpr std::string_view kCompanyFolder = "Orvanto";
constexpr std::string_view kTwinSuffix = "_alt";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr uint32_t kSaveGrowthStep = 8192;

// A name used as one path component: it may not leave its folder.
std::string componentOf(std::string_view name) {
  std::string component(name);
  for (char& c : component) {
    if (c == '/' || c == '\0') {
      c = '_';
    }
  }
  if (component == "." || component == "..") {
    component = "_";
  }
  return component;
}

// Cuts a name to at most limit bytes, ending it with "~" and a hash of the
// whole name so that names which share the kept prefix stay apart. A limit
// too small for that leaves the name as it is (the path then does not fit
// and is refused as a whole).
std::string shortened(const std::string& name, size_t limit) {
  static constexpr size_t kHashText = 17;  // "~" and 16 hexadecimal digits
  if (name.size() <= limit || limit <= kHashText) {
    return name;
  }
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : name) {
    hash = (hash ^ c) * 1099511628211ull;
  }
  size_t keep = limit - kHashText;
  // Never split a UTF-8 sequence.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
    --keep;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string result = name.substr(0, keep) + "~";
  for (int shift = 60; shift >= 0; shift -= 4) {
    result += kDigits[(hash >> shift) & 0xF];
  }
  return result;
}

}  // namespace

void CoreSettingsFile::setPath(std::string_view folderName, std::string_view fileName, int32_t format,
                               int32_t options) {
  format_ = format;
  options_ = options & ~kTwinIsCurrent;
  std::string extension = format == 1 ? ".bsettings" : ".settings";
  if ((options_ & kCompressed) != 0) {
    extension += ".zz";
  }

  CoreFileSystem& fileSystem = CoreFileSystem::instance();
  CorePath base;
  fileSystem.getSystemFolder(base, CoreFileSystem::kApplicationData);
  base.append(kCompanyFolder);
  fileSystem.createFolder(base);

  std::string folder = componentOf(folderName);
  std::string file = componentOf(fileName.empty() ? folderName : fileName);
  // Room for both names once the base, two separators and the longest
  // suffix (twin, extension, the temporary file of a save) are in place.
  const size_t suffix = kTwinSuffix.size() + extension.size() + kTemporarySuffix.size();
  const size_t used = static_cast<size_t>(base.length()) + 2 + suffix;
  const size_t room = used < CorePath::kCapacity ? CorePath::kCapacity - used : 0;
  if (folder.size() + file.size() > room) {
    // The file name gives way first, but a long folder name may not take
    // more than half of the room from it.
    const size_t fileRoom = folder.size() < room / 2 ? room - folder.size() : room - room / 2;
    file = shortened(file, fileRoom);
    if (folder.size() + file.size() > room) {
      folder = shortened(folder, room > file.size() ? room - file.size() : 0);
    }
  }

  CorePath path = base;
  path.append(folder);
  fileSystem.createFolder(path);
  path.append(file);
  mainPath_ = path;
  twinPath_ = path;
  twinPath_.appendText(kTwinSuffix);
  mainPath_.appendText(extension);
  twinPath_.appendText(extension);

  if ((options_ & kTwinFiles) != 0 &&
      CoreSettingsStamp::of(twinPath_).isNewerThan(CoreSettingsStamp::of(mainPath_))) {
    options_ |= kTwinIsCurrent;
  }
}

const CorePath& CoreSettingsFile::currentPath() const {
  return (options_ & kTwinFiles) != 0 && (options_ & kTwinIsCurrent) != 0 ? twinPath_ : mainPath_;
}

CoreMemoryStream* CoreSettingsFile::readFile(const CorePath& path) const {
  if ((options_ & kCompressed) != 0) {
    return CoreFileCodec::instance().read(path, CoreFileCodec::kInflate, expectedSize_);
  }
  return readWholeFile(path);
}

bool CoreSettingsFile::readInto(CoreMemoryStream* content) {
  std::unique_ptr<CoreMemoryStream> owned(content);
  if (!owned) {
    return false;
  }
  // The document is checked whole before the tree is touched, so a damaged
  // file never replaces a good state with a partial one.
  CoreAttributes trial;
  if (!CoreDocumentReader(*owned, format_).read(trial)) {
    return false;
  }
  owned->seek(0, CoreStream::kFromStart);
  return CoreDocumentReader(*owned, format_).read(*this);
}

bool CoreSettingsFile::load() {
  const bool read = readInto(readFile(currentPath()));
  if ((options_ & kTwinFiles) == 0) {
    return read;
  }
  options_ ^= kTwinIsCurrent;
  if (read) {
    return true;
  }
  const bool other = readInto(readFile(currentPath()));
  options_ ^= kTwinIsCurrent;
  return other;
}

bool CoreSettingsFile::save() {
  const CorePath& path = currentPath();
  CorePath temporary = path;
  temporary.appendText(kTemporarySuffix);
  if (!path.isUsable() || !temporary.isUsable()) {
    return false;
  }

  CoreMemoryStream buffer(kSaveGrowthStep);
  if (expectedSize_ > 0) {
    buffer.reserve(expectedSize_);
  }
  if (!CoreDocumentWriter(buffer, format_).write(*this)) {
    return false;
  }

  CoreFileSystem& fileSystem = CoreFileSystem::instance();
  CoreFileStream file;
  bool written = file.create(temporary);
  if (written) {
    if ((options_ & kCompressed) != 0) {
      written = CoreFileCodec::instance().deflate(file, buffer);
    } else {
      written = buffer.size() == 0 || file.write(buffer.data(), buffer.size()) == buffer.size();
    }
    written = file.sync() && written;
    written = file.close() && written;
  }
  if (written && (options_ & kTwinFiles) != 0) {
    // Breaks a tie of the twins' times at the next start; without it the
    // times alone decide.
    coreNumberSettingsSave(temporary, mainPath_, twinPath_);
  }
  if (!written || !fileSystem.rename(temporary, path)) {
    fileSystem.removeFile(temporary);
    return false;
  }
  if ((options_ & kTwinFiles) != 0) {
    options_ ^= kTwinIsCurrent;
  }
  return true;
}
