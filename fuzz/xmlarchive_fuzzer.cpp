// XML documents read by the XML archive, as settings files and storable
// objects are: the first byte holds the archive flags (CDATA as UTF-8, keep
// a partial document, keep white space) and whether the settings object
// checks name and version; the rest is the document. Element names reach
// the class registry, so any registered class may be made and loaded from
// hostile attributes. A tree that was read is written back and must read
// again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/storage/attributes.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/settings/xmlarchive.h"
#include "foundation/settings/xmlsettings.h"
#include "quietdebugoutput.h"

namespace {

constexpr const char* kRootName = "Settings";
constexpr int32_t kReadFlags =
    QEL::XmlArchive::kCDataUtf8 | QEL::XmlArchive::kKeepPartialDocument | QEL::XmlArchive::kKeepWhiteSpace;
constexpr uint8_t kAnySettingsDocument = 0x10;

// The same document as a settings file; settings that were read are saved
// and must read again.
void loadSettings(std::vector<uint8_t>& document, int32_t flags, bool anyDocument) {
  QEL::XmlSettings* settings = new QEL::XmlSettings();
  if (anyDocument) {
    settings->setFlags(0);
  }
  QEL::MemoryStreamObject input(document.empty() ? nullptr : document.data(), static_cast<int>(document.size()));
  QEL::XmlArchive reader(&input, flags);
  if (reader.loadObject(kRootName, *settings)) {
    QEL::MemoryStreamObject output;
    QEL::XmlArchive writer(&output, QEL::XmlArchive::kNamespaceDeclaration);
    if (writer.saveObject(kRootName, *settings)) {
      output.seek(0, QEL::IByteStream::kSeekSet);
      QEL::XmlSettings* again = new QEL::XmlSettings(settings->getName());
      again->setVersion(settings->getVersion());
      QEL::XmlArchive rereader(&output, 0);
      if (!rereader.loadObject(kRootName, *again)) {
        __builtin_trap();
      }
      again->release();
    }
  }
  settings->release();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  QuietDebugOutput::install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > INT32_MAX) {
    return 0;
  }
  const int32_t flags = data[0] & kReadFlags;
  std::vector<uint8_t> document(data + 1, data + size);

  QEL::MemoryStreamObject input(document.empty() ? nullptr : document.data(), static_cast<int>(document.size()));
  QEL::Attributes tree;
  QEL::XmlArchive reader(&input, flags);
  if (!reader.loadAttributes(kRootName, tree) && (flags & QEL::XmlArchive::kKeepPartialDocument) == 0 &&
      !tree.isEmpty()) {
    // A refused document must leave an empty target as it was.
    __builtin_trap();
  }

  loadSettings(document, flags, (data[0] & kAnySettingsDocument) != 0);

  QEL::MemoryStreamObject output;
  QEL::XmlArchive writer(&output, (flags & QEL::XmlArchive::kCDataUtf8) | QEL::XmlArchive::kNamespaceDeclaration);
  if (!writer.saveAttributes(kRootName, tree)) {
    return 0;
  }
  // What this system writes, it must be able to read.
  output.seek(0, QEL::IByteStream::kSeekSet);
  QEL::Attributes again;
  QEL::XmlArchive rereader(&output, flags & QEL::XmlArchive::kCDataUtf8);
  if (!rereader.loadAttributes(kRootName, again)) {
    __builtin_trap();
  }
  return 0;
}
