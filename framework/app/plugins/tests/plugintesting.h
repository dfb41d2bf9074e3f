// What the plug-in and snapshot tests share: texts, file locations and
// contents, and a class factory registered with the plug-in manager for the
// length of a test, offering classes with the categories, sub-categories and
// class attributes the test asks for.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/object/classfactory.h"
#include "foundation/storage/attributes.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/urls/url.h"
#include "qel/filesystem.h"
#include "qel/plugins.h"

namespace QEL::PlugInTesting {

inline std::string textOf(const String& string) { return MutableCString::fromString(string, kEncodingUtf8).str(); }

inline String text(const char* utf8) { return String(utf8, kEncodingUtf8); }

// The location of a file (or, with IUrlBase::kFolder, a folder) given by path.
inline Url fileUrl(const std::string& path, int type = IUrlBase::kFile) {
  Url url;
  url.fromPosixPath(path.c_str(), type);
  return url;
}

// The whole file; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// A class UID that differs in its last byte.
constexpr UID testClass(uint8_t n) { return makeUID(0x5A17C1A5, 0x0E11, 0x4B1D, 0x8000, 0x0000A0000000ull + n); }

struct TestClass {
  UID classId;
  const char* category;
  const char* name;
  const char* subCategory = "";
  std::vector<std::pair<const char*, const char*>> attributes = {};
};

class TestClassFactory final : public ClassFactory {
 public:
  explicit TestClassFactory(const std::vector<TestClass>& classes) {
    for (const TestClass& entry : classes) {
      ClassDescription description;
      description.classId = entry.classId;
      description.category = text(entry.category);
      description.name = text(entry.name);
      description.subCategory = text(entry.subCategory);
      Attributes* attributes = nullptr;
      if (!entry.attributes.empty()) {
        attributes = new Attributes;
        for (const auto& [name, value] : entry.attributes) {
          attributes->setStringValue(name, text(value));
        }
      }
      addClass(description, &makeNothing, nullptr, attributes);
      if (attributes != nullptr) {
        attributes->release();
      }
    }
  }

 private:
  ~TestClassFactory() override = default;
  static IUnknown* makeNothing(const UID&, void*) { return nullptr; }
};

// Registered from construction to destruction.
class RegisteredClasses {
 public:
  explicit RegisteredClasses(const std::vector<TestClass>& classes) : factory(new TestClassFactory(classes)) {
    QELGetPlugInManager()->registerClassFactory(factory->asClassFactory());
  }
  RegisteredClasses(const RegisteredClasses&) = delete;
  RegisteredClasses& operator=(const RegisteredClasses&) = delete;
  ~RegisteredClasses() {
    QELGetPlugInManager()->unregisterClassFactory(factory->asClassFactory());
    factory->release();
  }

 private:
  TestClassFactory* factory;
};

}  // namespace QEL::PlugInTesting
