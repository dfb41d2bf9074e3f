// The text forms of keys, for the command editor and shortcut lists.
#include "guitext.h"
#include "keytext.h"

namespace QEL {

namespace {

// The one object behind QELGetGUIHelper. It rules out null texts and invalid keys, then leaves the
// work to parseKeyText and formatKeyText. Its reference counting does nothing, since the object
// lives as long as the process.
class GuiHelper final : public IGUIHelper {
 public:
  tresult queryInterface(const UID& requested, void** obj) override {
    if (obj == nullptr) {
      return kNoInterface;
    }
    if (requested == kIUnknownUID || requested == IGUIHelper::iid) {
      *obj = static_cast<IGUIHelper*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  bool keyEventFromText(KeyEvent& key, const char* text) override {
    return text != nullptr && parseKeyText(key, text);
  }
  // When this returns false, the caller's text object is unchanged.
  bool keyEventToText(const KeyEvent& key, IStringObject* text, int flags) override {
    if (text == nullptr || !isValidKey(key)) {
      return false;
    }
    // Only the lowest bit of flags matters: 1 and 3 pass true, 0 and 2 pass false.
    const std::string written = formatKeyText(key, (flags & 1) != 0);
    text->assignBytes(kEncodingUtf8, written.data(), static_cast<int>(written.size()));
    return true;
  }
};

}  // namespace

}  // namespace QEL

QEL_EXPORT QEL::IGUIHelper* QELGetGUIHelper() {
  static QEL::GuiHelper* const helper = new QEL::GuiHelper();
  return helper;
}
