// ImageProvider: hands an image of the GUI library to the views bound to it,
// and holds one further object whose meaning is the views' business.
#pragma once

#include "app/parameters/parameter.h"
#include "app/parameters/paramobjectholder.h"

namespace QEL {

class IImage;

class IImageProvider : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x9E539BC2, 0x6155, 0x4851, 0x8ADD, 0x5B1083570AB1);

  virtual IImage* getImage() const = 0;                     // 3: no reference added
  virtual void setImage(IImage* image, bool update) = 0;    // 4: retained

 protected:
  ~IImageProvider() = default;
};

class ImageProvider : public Parameter, public IImageProvider, public IParamObjectHolder {
  QEL_DECLARE_CLASS(ImageProvider)
 public:
  static constexpr UID classUID = makeUID(0xA0B92148, 0xA412, 0x4449, 0x9C80, 0x3E6E63A34694);

  explicit ImageProvider(const MutableCString& initialName = MutableCString()) : Parameter(initialName) {}
  // The copy shares the image and the held object.
  ImageProvider(const ImageProvider& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  Object* clone() const override { return new ImageProvider(*this); }

  // IParameter
  int getType() const override { return kImage; }
  Variant getValue() const override;
  // A value that holds no image removes the image.
  void setValue(const Variant& input, bool update) override;
  // An image has no text.
  void formatValue(String& out, const Variant& input) const override;

  // IImageProvider
  IImage* getImage() const override { return image; }
  void setImage(IImage* newImage, bool update) override;

  // IParamObjectHolder
  IUnknown* getObject() const override { return heldObject; }
  void setObject(IUnknown* object) override;

  // IScriptObject: adds "setImage".
  bool invokeMethod(Variant& result, IMessage& call) override;

 protected:
  ~ImageProvider() override;

 private:
  IImage* image = nullptr;
  IUnknown* heldObject = nullptr;
};

}  // namespace QEL
