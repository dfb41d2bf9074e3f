/*
 * Implements a parameter whose value is a retained text model instead of a number. setValue
 * unpacks a model from the Variant and passes it to setTextModel, which swaps the reference and
 * completes the change. toString and fromString work directly on the text of that model.
 */
#include "app/parameters/textmodelprovider.h"

#include "foundation/base/ownedpointers.h"

namespace QEL {

// Unlike its siblings, its record is given no namespace of its own.
QEL_DEFINE_CLASS(TextModelProvider, Parameter, nullptr);

namespace {
[[maybe_unused]] const bool textModelProviderRecordSet = [] {
  TextModelProvider::metaClass.setClassUID(TextModelProvider::classUID);
  return true;
}();
}  // namespace

TextModelProvider::TextModelProvider(const TextModelProvider& other)
    : Parameter(other), ITextModelProvider(), textModel(other.textModel) {
  // The initializer copied only the pointer, and both destructors will release it, so the copy
  // needs its own reference.
  if (textModel != nullptr) {
    textModel->retain();
  }
}

TextModelProvider::~TextModelProvider() { releaseAndClear(textModel); }

tresult TextModelProvider::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == ITextModelProvider::iid) {
    retain();
    *obj = static_cast<ITextModelProvider*>(this);
    return kResultOk;
  }
  return Parameter::queryInterface(interfaceId, obj);
}

Variant TextModelProvider::getValue() const {
  Variant result;
  result.setObject(textModel);
  return result;
}

void TextModelProvider::setValue(const Variant& input, bool update) {
  changeState(valueSetFlag, false);
  ITextModel* given = nullptr;
  if (input.valueType() == VariantRecord::kObject) {
    queryInterfaceOf(input.object, &given);
  }
  setTextModel(given, update);
  // setTextModel took its own reference, so the one added by the query is returned here.
  releaseAndClear(given);
}

void TextModelProvider::setTextModel(ITextModel* model, bool update) {
  // Setting the same model again signals nothing, whereas fromString completes a change even for
  // equal text.
  if (model == textModel) {
    return;
  }
  assignRetained(textModel, model);
  completeValueChange(update);
}

bool TextModelProvider::toString(String& out) const {
  out.clear();
  if (textModel != nullptr) {
    textModel->getText(out);
  }
  return true;
}

void TextModelProvider::fromString(const String& text, bool update) {
  if (textModel == nullptr) {
    return;
  }
  textModel->setText(text);
  completeValueChange(update);
}

}  // namespace QEL
