/*
 * Keeps one reference each on an image and on a further object, and announces changes to them
 * differently. Values and the scripted setImage are reduced to an image by imageOf and end in
 * setImage, which completes a value change; the held object goes through setObject, which at most
 * reports a changed range. imageOf hands its callers a reference that they release once setImage
 * has retained its own.
 */
#include "app/parameters/imageprovider.h"

#include <cstring>

#include "app/parameters/parametervalues.h"
#include "foundation/base/ownedpointers.h"
#include "qel/graphics.h"

namespace QEL {

using namespace ParameterValues;

QEL_DEFINE_CLASS(ImageProvider, Parameter, nullptr);

namespace {

const MethodRow imageProviderMethods[] = {
    {"setImage", "image: Object, update: bool", nullptr},
    {nullptr, nullptr, nullptr},
};

[[maybe_unused]] const bool imageProviderRecordSet = [] {
  ImageProvider::metaClass.setNamespace("QEL");
  ImageProvider::metaClass.setClassUID(ImageProvider::classUID);
  ImageProvider::metaClass.setMethodTable(imageProviderMethods);
  return true;
}();

// The image a value holds (one reference), or null.
IImage* imageOf(const VariantRecord& input) {
  IImage* found = nullptr;
  if (input.valueType() == VariantRecord::kObject) {
    queryInterfaceOf(input.object, &found);
  }
  return found;
}

}  // namespace

ImageProvider::ImageProvider(const ImageProvider& other)
    : Parameter(other), IImageProvider(), IParamObjectHolder(), image(other.image), heldObject(other.heldObject) {
  // The initialisers copied bare pointers, so the copy takes its own references here; the
  // destructor gives them back.
  if (image != nullptr) {
    image->retain();
  }
  if (heldObject != nullptr) {
    heldObject->retain();
  }
}

ImageProvider::~ImageProvider() {
  releaseAndClear(heldObject);
  releaseAndClear(image);
}

tresult ImageProvider::queryInterface(const UID& interfaceId, void** obj) {
  if (queryHolderInterface<IImageProvider>(this, interfaceId, obj)) {
    return kResultOk;
  }
  return Parameter::queryInterface(interfaceId, obj);
}

Variant ImageProvider::getValue() const {
  Variant result;
  result.setObject(image);
  return result;
}

void ImageProvider::setValue(const Variant& input, bool update) {
  // Cleared even when the image is the one already held and setImage returns early.
  changeState(valueSetFlag, false);
  IImage* given = imageOf(input);
  setImage(given, update);
  releaseAndClear(given);
}

void ImageProvider::formatValue(String& out, const Variant&) const { out.clear(); }

void ImageProvider::setImage(IImage* newImage, bool update) {
  // Compares identity, so passing the same object again announces nothing, even if its content has
  // changed.
  if (newImage == image) {
    return;
  }
  assignRetained(image, newImage);
  completeValueChange(update);
}

void ImageProvider::setObject(IUnknown* object) {
  if (object == heldObject) {
    return;
  }
  assignRetained(heldObject, object);
  if ((state & rangeOnObjectChange) != 0) {
    rangeChanged();
  }
}

bool ImageProvider::invokeMethod(Variant& result, IMessage& call) {
  // The null test comes first because strcmp cannot take a null pointer.
  if (call.getID() == nullptr || std::strcmp(call.getID(), "setImage") != 0) {
    return Parameter::invokeMethod(result, call);
  }
  IImage* given = imageOf(call.getArg(0));
  setImage(given, borrowedCopy(call.getArg(1)).asBool());
  releaseAndClear(given);
  return true;
}

}  // namespace QEL
