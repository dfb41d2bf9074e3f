// What the control-panel tests share: device classes registered with the
// plug-in manager for the length of a test, with the class attributes the
// test gives them, and theme packages with one-pixel images.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/object/classfactory.h"
#include "foundation/storage/attributes.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/uidtext.h"
#include "qel/gui.h"
#include "qel/plugins.h"
#include "qel/theme.h"

namespace Gearbay::ControlPanelTesting {

inline QEL::String text(const char* utf8) { return QEL::String(utf8, QEL::kEncodingUtf8); }
inline std::string textOf(const QEL::String& string) {
  return QEL::MutableCString::fromString(string, QEL::kEncodingUtf8).str();
}

// A class UID that differs in its last byte.
constexpr QEL::UID deviceClass(uint8_t n) {
  return QEL::makeUID(0x6C0A7E11, 0x2B3C, 0x4D5E, 0x8F00, 0x0000B0000000ull + n);
}
inline std::string uidText(const QEL::UID& uid) {
  char buffer[QEL::kUIDTextBufferSize];
  QEL::formatUID(uid, buffer);
  return buffer;
}

using AttributeValue = std::variant<int64_t, const char*>;

struct DeviceClass {
  QEL::UID classId;
  const char* category;
  const char* name;
  std::vector<std::pair<const char*, AttributeValue>> attributes = {};
};

class DeviceClassFactory final : public QEL::ClassFactory {
 public:
  DeviceClassFactory(const std::vector<DeviceClass>& classes, CreateFunction create, void* userData) {
    for (const DeviceClass& entry : classes) {
      QEL::ClassDescription description;
      description.classId = entry.classId;
      description.category = text(entry.category);
      description.name = text(entry.name);
      auto* attributes = new QEL::Attributes;
      for (const auto& [name, value] : entry.attributes) {
        QEL::Variant stored;
        if (std::holds_alternative<int64_t>(value)) {
          stored.setInt(std::get<int64_t>(value));
        } else {
          stored.setString(text(std::get<const char*>(value)));
        }
        attributes->setAttribute(name, stored, 0);
      }
      addClass(description, create, userData, attributes);
      attributes->release();
    }
  }

 private:
  ~DeviceClassFactory() override = default;
};

// Registered from construction to destruction. create (may be null) makes
// the instances the plug-in manager is asked for.
class RegisteredDeviceClasses {
 public:
  explicit RegisteredDeviceClasses(const std::vector<DeviceClass>& classes,
                                   QEL::ClassFactory::CreateFunction create = &makeNothing, void* userData = nullptr)
      : factory(new DeviceClassFactory(classes, create, userData)) {
    QELGetPlugInManager()->registerClassFactory(factory->asClassFactory());
  }
  RegisteredDeviceClasses(const RegisteredDeviceClasses&) = delete;
  RegisteredDeviceClasses& operator=(const RegisteredDeviceClasses&) = delete;
  ~RegisteredDeviceClasses() {
    QELGetPlugInManager()->unregisterClassFactory(factory->asClassFactory());
    factory->release();
  }

 private:
  static QEL::IUnknown* makeNothing(const QEL::UID&, void*) { return nullptr; }
  DeviceClassFactory* factory;
};

// Loads a theme package holding a one-pixel image under each name as the
// current theme for the length of a test.
class CurrentTheme {
 public:
  explicit CurrentTheme(const std::vector<std::string>& imageNames) {
    static constexpr const char* kPixel =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
    std::string document = "<Theme name=\"devices\">";
    for (const std::string& name : imageNames) {
      document += "<Image name=\"" + name + "\" data=\"" + kPixel + "\"/>";
    }
    document += "</Theme>";
    QELGetThemeManager()->loadThemeFromMemory(&theme, document.data(), static_cast<int>(document.size()), "test",
                                              nullptr, nullptr);
  }
  CurrentTheme(const CurrentTheme&) = delete;
  CurrentTheme& operator=(const CurrentTheme&) = delete;
  ~CurrentTheme() {
    if (theme != nullptr) {
      QELGetThemeManager()->unloadTheme(theme);
    }
  }
  QEL::IImage* image(const char* name) const { return theme != nullptr ? theme->getImage(name) : nullptr; }

  QEL::ITheme* theme = nullptr;
};

}  // namespace Gearbay::ControlPanelTesting
