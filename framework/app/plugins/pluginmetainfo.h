// PlugInMetaInfo: an object reference with a text, a record of the plug-in
// class family.
#pragma once

#include "foundation/object/object.h"
#include "foundation/text/string.h"

namespace QEL {

class PlugInMetaInfo : public Object {
  QEL_DECLARE_CLASS(PlugInMetaInfo)
 public:
  PlugInMetaInfo() = default;
  // Retains the object (may be null).
  PlugInMetaInfo(IUnknown* object, const String& text);
  // Shares both.
  PlugInMetaInfo(const PlugInMetaInfo& other);

  IUnknown* getObject() const { return object; }
  const String& getText() const { return text; }

  Object* clone() const override { return new PlugInMetaInfo(*this); }

 protected:
  ~PlugInMetaInfo() override;

 private:
  IUnknown* object = nullptr;
  String text;
};

}  // namespace QEL
