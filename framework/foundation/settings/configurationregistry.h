// The configuration registry: one process-wide store of configuration
// values addressed by a section ("GUI.StandardDialog") and a key.
#pragma once

#include "foundation/object/object.h"
#include "foundation/text/string.h"

namespace QEL {

class Variant;
class XmlSettings;

class IConfigurationRegistry : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x109CF9C7, 0x202C, 0x4D43, 0xB127, 0xE9B996053745);

  // 3: object values are cloned; signals "changed" (section, key).
  virtual void setValue(const char* section, const char* key, const Variant& value) = 0;
  // 4: the current text, ";" when it is not empty, then the value's text
  // (a value that is no text adds nothing).
  virtual void appendValue(const char* section, const char* key, const Variant& value) = 0;
  // 5: false (out empty) when the key is absent.
  virtual bool getValue(Variant& out, const char* section, const char* key) = 0;

 protected:
  ~IConfigurationRegistry() = default;
};

// The values live in the sections of a settings document that is never
// stored as a file. Null section or key texts read as empty.
class Registry : public Object, public IConfigurationRegistry {
  QEL_DECLARE_CLASS(Registry)
 public:
  Registry();
  // Shares the other's store; the copy is never the process-wide instance.
  Registry(const Registry& other);

  // The process-wide instance, made on first use and released at process
  // exit. No reference is added; null only without memory.
  static Registry* instance();

  // out = the value when it is a text, else empty; false (out untouched)
  // when the key is absent.
  static bool getValueString(String& out, Registry& registry, const char* section, const char* key);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IConfigurationRegistry
  void setValue(const char* section, const char* key, const Variant& value) override;
  void appendValue(const char* section, const char* key, const Variant& value) override;
  // Makes the section when it is missing.
  bool getValue(Variant& out, const char* section, const char* key) override;

  Object* clone() const override;

  // Script: the read-only property "value[section.key]" (split at the last
  // "."; empty when absent) and the method "getValue"(section, key).
  bool getProperty(Variant& value, const MutableCString& name) const override;
  bool invokeMethod(Variant& result, IMessage& call) override;

  IConfigurationRegistry* asConfigurationRegistry() { return this; }

 protected:
  ~Registry() override;

 private:
  XmlSettings* store = nullptr;
};

}  // namespace QEL
