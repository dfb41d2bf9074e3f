/*
 * Turns a plug-in's constant class records into a list of offered classes, which the query methods
 * and createInstance then read. The constructor parses each textual identifier and drops the
 * records that fail, and the list does not change after that. An instance made here only carries a
 * pointer back to its class record.
 */
#include "coreclassfactory.h"

#include <cstring>

#include "filesystempaths.h"
#include "qel/hexdigit.h"
#include "qel/text.h"

namespace QEL {

namespace {

// The instance the manager hands out for a class: only the class record.
class CoreClassInstance final : public RefCountedObject<ICoreClassInstance> {
 public:
  explicit CoreClassInstance(const CoreClassInfo* info) : info_(info) {}
  const CoreClassInfo* getClassInfo() const override { return info_; }

 private:
  ~CoreClassInstance() override = default;
  // Borrowed from the plug-in, whose library must stay loaded while an instance or the factory
  // lives.
  const CoreClassInfo* info_;
};

}  // namespace

// Writes uid only after the whole text has passed, so a failed parse leaves the caller's value
// untouched.
bool parseBracedUID(const char* text, UID& uid) {
  // Groups of 8-4-4-4-12 digits; bytes in the text's order.
  if (text == nullptr || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}') {
    return false;
  }
  uint8_t bytes[16];
  int count = 0;
  for (int at = 1; at < 37;) {
    // With the brace at 0, the groups put the dashes at 9, 14, 19 and 24. The other 32 positions
    // are digits read in pairs, which fill the 16 bytes exactly.
    if (at == 9 || at == 14 || at == 19 || at == 24) {
      if (text[at] != '-') {
        return false;
      }
      ++at;
      continue;
    }
    int high = QEL::hexDigitValue(text[at]), low = QEL::hexDigitValue(text[at + 1]);
    if (high < 0 || low < 0) {
      return false;
    }
    bytes[count++] = uint8_t(high * 16 + low);
    at += 2;
  }
  // The first byte is the most significant on every machine: "{00112233-4455-..." gives data1
  // 0x00112233 and data2 0x4455.
  uid.data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  uid.data2 = uint16_t((bytes[4] << 8) | bytes[5]);
  uid.data3 = uint16_t((bytes[6] << 8) | bytes[7]);
  std::memcpy(uid.data4, bytes + 8, 8);
  return true;
}

CoreClassFactory::CoreClassFactory(const CoreClassInfoBundle& bundle) {
  // Skipped records leave no gap: if only records 0 and 2 are valid, class index 1 is record 2.
  for (int i = 0; i < bundle.count && bundle.classes != nullptr; ++i) {
    const CoreClassInfo* info = bundle.classes[i];
    UID classId;
    if (info == nullptr || !parseBracedUID(info->classId, classId)) {
      continue;
    }
    classes_.push_back({classId, info, FileSystemPaths::newStringObject(info->category ? info->category : ""),
                        FileSystemPaths::newStringObject(info->displayName ? info->displayName : "")});
  }
}

CoreClassFactory::~CoreClassFactory() {
  for (OfferedClass& offered : classes_) {
    if (offered.category != nullptr) {
      offered.category->release();
    }
    if (offered.name != nullptr) {
      offered.name->release();
    }
  }
}

tresult CoreClassFactory::createInstance(const UID& classId, const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kInvalidArgument;
  }
  *obj = nullptr;
  for (const OfferedClass& offered : classes_) {
    if (offered.classId == classId) {
      // A known class with an unsupported interface ends the search here, which keeps that answer
      // distinct from an unregistered class.
      if (!(interfaceId == ICoreClassInstance::iid || interfaceId == kIUnknownUID)) {
        return kNoInterface;
      }
      *obj = static_cast<ICoreClassInstance*>(new CoreClassInstance(offered.info));
      return kResultOk;
    }
  }
  return kClassNotRegistered;
}

void CoreClassFactory::getVersion(PlugInVersionRecord& version) const {
  version = PlugInVersionRecord{};
}

int CoreClassFactory::countClasses() const {
  return int(classes_.size());
}

bool CoreClassFactory::getClassDescription(PlugInClassRecord& description, int index) const {
  if (index < 0 || index >= int(classes_.size())) {
    return false;
  }
  const OfferedClass& offered = classes_[size_t(index)];
  description = PlugInClassRecord{};
  description.classId = offered.classId;
  description.category = offered.category;
  description.name = offered.name;
  return true;
}

}  // namespace QEL
