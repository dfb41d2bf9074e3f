/*
 * Creates, owns, stores and looks up a set of parameters for C++ callers and for scripts. The add
 * methods create a parameter by class id, name it and hand it to enlist, which connects it to the
 * controller and gives its reference to the list; the pointers they answer are borrowed. Scripts
 * enter at invokeMethod, which uses the same add methods and then sets the state bits. save and
 * load both visit the storable parameters and build their keys with storageKey, so a value is
 * looked up under the key it was written with.
 */
#include "app/parameters/paramcontainer.h"

#include <cctype>
#include <cstring>

#include "app/parameters/aliasparam.h"
#include "app/parameters/commandparam.h"
#include "app/parameters/floatparam.h"
#include "app/parameters/intparam.h"
#include "app/parameters/listparameter.h"
#include "app/parameters/parameter.h"
#include "app/parameters/parametervalues.h"
#include "foundation/storage/attributes.h"
#include "foundation/messaging/message.h"
#include "foundation/object/runtimeregistry.h"
#include "foundation/object/storage.h"

namespace QEL {

using namespace ParameterValues;

QEL_DEFINE_CLASS(ParamContainer, Object, nullptr);

namespace {

// Runs during static initialisation, after the class record above, because definitions in one file
// initialise in order. The table is static so that its address outlives the lambda, and a row of
// nulls ends it. It only describes the methods: calls are matched by name in invokeMethod and
// addByScript, so a new method has to be entered there as well.
[[maybe_unused]] const bool containerRecordSet = [] {
  ParamContainer::metaClass.setNamespace("QEL");
  static const MethodRow methods[] = {
      {"add", "param: Parameter", "Parameter"},
      {"addParam", "name: string", "Parameter"},
      {"addFloat", "min: float, max: float, name: string", "FloatParam"},
      {"addInteger", "min: int, max: int, name: string", "IntParam"},
      {"addString", "name: string", "StringParam"},
      {"addList", "name: string", "ListParam"},
      {"addMenu", "name: string", "MenuParam"},
      {"addCommand", "commandCategory: string, commandName: string, name: string", "CommandParam"},
      {"addColor", "name: string", "ColorParam"},
      {"addAlias", "name: string", "AliasParam"},
      {"addImage", "name: string", "ImageProvider"},
      {"remove", "name: string", "Parameter"},
      {"lookup", "name: string", "Parameter"},
      {"findParameter", "name: string", "Parameter"},
      {nullptr, nullptr, nullptr},
  };
  ParamContainer::metaClass.setMethodTable(methods);
  return true;
}();

// For MenuParam and PaletteParam these numbers repeat the classUID in the class's own header. Both
// places have to change together, or the id no longer leads to the class.
constexpr UID kStringParamUID = makeUID(0xAF7656DC, 0xDD3E, 0x47B7, 0xA763, 0x746E1BC2C7B3);
constexpr UID kListParamUID = makeUID(0x6E4557D2, 0x8482, 0x469E, 0xB5B0, 0xE6C902B1D353);
constexpr UID kMenuParamUID = makeUID(0x5B640B62, 0x3BD9, 0x48F3, 0x8DCA, 0xAFC3CE91EA04);
constexpr UID kPaletteParamUID = makeUID(0x77B397AC, 0xFCF6, 0x441F, 0x8D53, 0xFA4A364E3122);
constexpr UID kCommandParamUID = makeUID(0xE046BDE8, 0xD9CD, 0x4A16, 0x946A, 0xF0E52ECDC6B3);
constexpr UID kScrollParamUID = makeUID(0x9BA1808B, 0xF2B8, 0x4CB4, 0x8502, 0x2FD3DAB41B14);
constexpr UID kColorParamUID = makeUID(0x8167AE15, 0x0651, 0x489A, 0x8984, 0xCB242A1EA98D);
constexpr UID kImageProviderUID = makeUID(0xA0B92148, 0xA412, 0x4449, 0x9C80, 0x3E6E63A34694);
constexpr UID kTextModelProviderUID = makeUID(0x19E52C6D, 0xF51F, 0x46D3, 0xA558, 0xD7A5FE61C960);

// The parameter classes of the framework that the container makes itself,
// through their class records; any other class is the plug-in manager's.
struct KnownClass {
  UID classId;
  const char* className;
};
constexpr KnownClass knownClasses[] = {
    {kStringParamUID, "StringParam"},   {kListParamUID, "ListParam"},
    {kMenuParamUID, "MenuParam"},       {kPaletteParamUID, "PaletteParam"},
    {kCommandParamUID, "CommandParam"}, {kScrollParamUID, "ScrollParam"},
    {kColorParamUID, "ColorParam"},     {kImageProviderUID, "ImageProvider"},
    {kTextModelProviderUID, "TextModelProvider"},
};

// The parameter interface of a new framework object, with the object's one reference.
IParameter* parameterOf(Object* object) {
  if (object == nullptr) {
    return nullptr;
  }
  IParameter* parameter = nullptr;
  // The query takes a reference before the first one is released, so the count goes from 1 to 2
  // and back to 1. An object without a parameter interface loses its only reference here, and null
  // is answered.
  queryInterfaceOf(object->asUnknown(), &parameter);
  object->release();
  return parameter;
}

IParameter* createByRecord(const char* className) {
  const MetaClass* record = RuntimeRegistry::instance().getClassRegistry().findClass(className);
  return record != nullptr ? parameterOf(record->createObject()) : nullptr;
}

// Puts the framework's own classes in front of what ParamList can create. The four tested first
// are built directly, those in knownClasses through their records, and an id that matches none of
// them falls to the base class.
class ContainerParamList : public ParamList {
 public:
  IParameter* createParameter(const UID& classId) override {
    if (classId == Parameter::classUID) {
      return parameterOf(new Parameter);
    }
    if (classId == IntParam::classUID) {
      return parameterOf(new IntParam);
    }
    if (classId == FloatParam::classUID) {
      return parameterOf(new FloatParam);
    }
    if (classId == AliasParam::classUID) {
      return parameterOf(new AliasParam);
    }
    for (const KnownClass& known : knownClasses) {
      if (classId == known.classId) {
        return createByRecord(known.className);
      }
    }
    return ParamList::createParameter(classId);
  }
};

MutableCString textArgument(const IMessage& call, int index) {
  String text;
  borrowedCopy(call.getArg(index)).toString(text);
  return MutableCString::fromString(text, kEncodingAscii);
}

// The key a parameter is stored under: what the attribute list accepts as a name.
MutableCString storageKey(IAttributeList* attributes, const MutableCString& name) {
  MutableCString key;
  key.append(name.str());
  // An Attributes list applies its own naming rule. For other lists each character that is no
  // letter or digit is replaced, so "gain-2 dB" becomes "gain_2_dB".
  if (auto* list = castObject<Attributes>(attributes)) {
    list->makeValidName(key);
    return key;
  }
  // makeWritable has to succeed before the text is changed through the const_cast. The cast to
  // unsigned char is needed because isalnum is undefined for negative characters.
  if (key.makeWritable()) {
    for (char* c = const_cast<char*>(key.str()); *c != '\0'; ++c) {
      if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
        *c = '_';
      }
    }
  }
  return key;
}

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Limits go in before the name, as the callers have always set them; null stays null.
IParameter* withRange(IParameter* parameter, const Variant& min, const Variant& max, const MutableCString& name) {
  if (parameter == nullptr) {
    return nullptr;
  }
  parameter->setMin(min);
  parameter->setMax(max);
  parameter->setName(name);
  return parameter;
}

// The parameter interface of what an add method answered, with no reference:
// the list owns the parameter.
IParameter* listedParameter(IUnknown* added) {
  IParameter* parameter = nullptr;
  queryInterfaceOf(added, &parameter);
  if (parameter != nullptr) {
    parameter->release();
  }
  return parameter;
}

// Only the parameters marked storable go to storage and come back from it.
template <typename Visit>
void forEachStorable(const ParamList& params, Visit visit) {
  for (int i = 0; i < params.count(); ++i) {
    IParameter* parameter = params.at(i);
    if (parameter->getState(IParameter::storable)) {
      visit(parameter);
    }
  }
}

// The script methods that take nothing but the new parameter's name.
using NamedAdd = IParameter* (ParamContainer::*)(const MutableCString& name, int tag);
struct NamedAddMethod {
  const char* method;
  NamedAdd add;
};
constexpr NamedAddMethod namedAddMethods[] = {
    {"addParam", &ParamContainer::addParam}, {"addString", &ParamContainer::addString},
    {"addMenu", &ParamContainer::addMenu},   {"addList", &ParamContainer::addList},
    {"addColor", &ParamContainer::addColor},
};

}  // namespace

ParamContainer::ParamContainer(IParamObserver* controller) : list(new ContainerParamList) {
  list->setController(controller);
}

ParamContainer::ParamContainer(const ParamContainer& other)
    : Object(other), IController(), list(new ContainerParamList) {
  // Set before the loop, because add connects each copy to the controller the list has at that
  // moment.
  list->setController(other.getController());
  // Each container holds references of its own, so neither releases what the other still lists.
  for (int i = 0; i < other.countParameters(); ++i) {
    IParameter* source = other.getParameterAt(i);
    IParameter* copy = nullptr;
    // Only a framework object can be cloned. A parameter that is none, or whose clone offers no
    // parameter interface, is left out, so later positions can shift while each copy keeps its
    // source's tag.
    if (auto* object = castObject<Object>(source)) {
      copy = parameterOf(object->clone());
    }
    if (copy == nullptr) {
      continue;
    }
    add(copy, source->getTag());
  }
}

ParamContainer::~ParamContainer() {
  removeAll();
  delete list;
}

tresult ParamContainer::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (interfaceId == IController::iid) {
    retain();
    *obj = static_cast<IController*>(this);
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

IParameter* ParamContainer::createParameter(const UID& classId) { return list->createParameter(classId); }

// Takes over the caller's reference: the list keeps it, or it is released when append fails. A
// caller that gets null must therefore not release the parameter again. Null in gives null out, so
// the result of a failed creation can be passed straight in.
IParameter* ParamContainer::enlist(IParameter* parameter, int tag) {
  if (parameter == nullptr) {
    return nullptr;
  }
  parameter->connect(list->getController(), tag);
  if (!list->append(parameter)) {
    // Nobody would own it: handing it out unlisted would leak it.
    parameter->release();
    return nullptr;
  }
  return parameter;
}

// The name is set before enlist connects the parameter, so the container's controller is not yet
// attached while it changes.
IParameter* ParamContainer::createNamed(const UID& classId, const MutableCString& name) {
  IParameter* parameter = createParameter(classId);
  if (parameter != nullptr) {
    parameter->setName(name);
  }
  return parameter;
}

IParameter* ParamContainer::addParam(const MutableCString& name, int tag) {
  return enlist(createNamed(Parameter::classUID, name), tag);
}

IParameter* ParamContainer::addInteger(int min, int max, const MutableCString& name, int tag) {
  return enlist(withRange(createParameter(IntParam::classUID), intValue(min), intValue(max), name), tag);
}

IParameter* ParamContainer::addFloat(double min, double max, const MutableCString& name, int tag) {
  return enlist(withRange(createParameter(FloatParam::classUID), floatValue(min), floatValue(max), name), tag);
}

IParameter* ParamContainer::addString(const MutableCString& name, int tag) {
  return enlist(createNamed(kStringParamUID, name), tag);
}

IParameter* ParamContainer::addMenu(const MutableCString& name, int tag) {
  return enlist(createNamed(kMenuParamUID, name), tag);
}

IParameter* ParamContainer::addList(const MutableCString& name, int tag) {
  return enlist(createNamed(kListParamUID, name), tag);
}

IParameter* ParamContainer::addColor(const MutableCString& name, int tag) {
  return enlist(createNamed(kColorParamUID, name), tag);
}

IParameter* ParamContainer::addCommand(const MutableCString& category, const MutableCString& command,
                                       const MutableCString& name, int tag) {
  IParameter* parameter = createParameter(kCommandParamUID);
  if (parameter == nullptr) {
    return nullptr;
  }
  ICommandParameter* commandParameter = nullptr;
  // A parameter that offers no command interface is still named and listed, only without a
  // command.
  if (queryInterfaceOf(parameter, &commandParameter) == kResultOk && commandParameter != nullptr) {
    commandParameter->setCommand(category, command);
    commandParameter->release();
  }
  parameter->setName(name);
  return enlist(parameter, tag);
}

IUnknown* ParamContainer::addImage(const MutableCString& name, int tag) {
  IParameter* parameter = enlist(createNamed(kImageProviderUID, name), tag);
  if (parameter == nullptr) {
    return nullptr;
  }
  void* image = nullptr;
  if (parameter->queryInterface(kImageInterfaceUID, &image) != kResultOk || image == nullptr) {
    return nullptr;
  }
  // The list owns the provider; the caller gets no reference.
  auto* unknown = static_cast<IUnknown*>(image);
  unknown->release();
  return unknown;
}

IAliasParameter* ParamContainer::addAlias(const MutableCString& name, int tag) {
  IParameter* parameter = enlist(createNamed(AliasParam::classUID, name), tag);
  IAliasParameter* alias = nullptr;
  if (queryInterfaceOf(parameter, &alias) != kResultOk || alias == nullptr) {
    return nullptr;
  }
  alias->release();
  return alias;
}

// The reference passed in becomes the list's. A caller that wants to keep the parameter beyond its
// removal has to retain it first.
IParameter* ParamContainer::add(IParameter* parameter, int tag) { return enlist(parameter, tag); }

// Ownership follows enlist: true means the nested list has the reference, and false after a failed
// append means it is already released. A null parameter is refused before anything is touched.
bool ParamContainer::addToNestedList(const MutableCString& listName, IParameter* parameter, int tag) {
  if (parameter == nullptr) {
    return false;
  }
  parameter->connect(list->getController(), tag);
  if (!list->appendToNested(listName, parameter)) {
    parameter->release();
    return false;
  }
  return true;
}

bool ParamContainer::remove(IParameter* parameter) { return list->remove(parameter); }

void ParamContainer::removeAll() { list->removeAll(); }

bool ParamContainer::save(const Storage& storage) const {
  IAttributeList* attributes = storage.getAttributes();
  // Without an attribute list there is nothing to write, which counts as success; load answers the
  // same way.
  if (attributes == nullptr) {
    return true;
  }
  forEachStorable(*list, [attributes](IParameter* parameter) {
    Variant value = parameter->getValue();
    // With this state the value of the selected entry is stored in place of what getValue answers.
    // A parameter without the list interface keeps the getValue result.
    if (parameter->getState(IParameter::storeListValue)) {
      IListParameter* listParameter = nullptr;
      if (queryInterfaceOf(parameter, &listParameter) == kResultOk && listParameter != nullptr) {
        value = listParameter->getSelectedValue();
        listParameter->release();
      }
    }
    // value is local to this visit, so its text must not be kept by address alone: strings go in
    // with kClone, other types with no flag.
    const int flags = value.valueType() == VariantRecord::kString ? AttributeFlags::kClone : 0;
    attributes->setAttribute(storageKey(attributes, parameter->getName()), value, flags);
  });
  return true;
}

bool ParamContainer::load(const Storage& storage) {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return true;
  }
  forEachStorable(*list, [attributes](IParameter* parameter) {
    Variant value;
    // A key missing from the storage leaves the parameter at its current value, so data saved
    // before a parameter existed still loads.
    if (!attributes->getAttribute(value, storageKey(attributes, parameter->getName()))) {
      return;
    }
    // The script's value assignment knows how a stored list value selects its entry.
    IScriptObject* script = nullptr;
    if (queryInterfaceOf(parameter, &script) != kResultOk || script == nullptr) {
      return;
    }
    if (auto* call = new Message(MutableCString("setValue"), value, intValue(1))) {
      Variant ignored;
      script->invokeMethod(ignored, *call->asMessage());
      call->release();
    }
    script->release();
  });
  return true;
}

IParameter* ParamContainer::addByScript(IMessage& call, int tag) {
  const char* method = call.getID();
  if (std::strcmp(method, "add") == 0) {
    const VariantRecord& argument = call.getArg(0);
    IParameter* parameter = nullptr;
    if (argument.valueType() == VariantRecord::kObject) {
      // The query's reference is the one enlist gives to the list, so the script's own stays
      // untouched. An argument that is no object leaves parameter null, and enlist answers null.
      // The tag is 0 here and for addCommand, not the running number passed in.
      queryInterfaceOf(argument.object, &parameter);
    }
    return enlist(parameter, 0);
  }
  for (const NamedAddMethod& named : namedAddMethods) {
    if (std::strcmp(method, named.method) == 0) {
      return (this->*named.add)(textArgument(call, 0), tag);
    }
  }
  if (std::strcmp(method, "addFloat") == 0) {
    // Limits from a script are narrowed to single precision and then widened again for the call:
    // 0.1 reaches addFloat as about 0.1000000015, while the double of a C++ caller goes in as it
    // is.
    const auto min = static_cast<float>(doubleOf(call.getArg(0)));
    const auto max = static_cast<float>(doubleOf(call.getArg(1)));
    return addFloat(min, max, textArgument(call, 2), tag);
  }
  if (std::strcmp(method, "addInteger") == 0) {
    return addInteger(int32Of(call.getArg(0)), int32Of(call.getArg(1)), textArgument(call, 2), tag);
  }
  if (std::strcmp(method, "addCommand") == 0) {
    return addCommand(textArgument(call, 0), textArgument(call, 1), textArgument(call, 2), 0);
  }
  if (std::strcmp(method, "addAlias") == 0) {
    return listedParameter(addAlias(textArgument(call, 0), tag));
  }
  if (std::strcmp(method, "addImage") == 0) {
    return listedParameter(addImage(textArgument(call, 0), tag));
  }
  return nullptr;
}

bool ParamContainer::invokeMethod(Variant& result, IMessage& call) {
  const char* method = call.getID();
  // Any name starting with "add" is taken here. An unknown one such as "addFoo" gets null from
  // addByScript and is answered with a null object and false.
  if (startsWith(method, "add")) {
    // The count is read before the new parameter joins: with 2 already listed, it gets
    // kFirstScriptTag + 2.
    IParameter* parameter = addByScript(call, list->count() + kFirstScriptTag);
    if (parameter == nullptr) {
      result.setObject(nullptr, false);
      return false;
    }
    // An image provider is marked as not storable, so save and load pass over it.
    parameter->setState(IParameter::storable, std::strcmp(method, "addImage") != 0);
    parameter->setState(IParameter::scriptCreated, true);
    result.setObject(parameter, false);
    return true;
  }
  if (std::strcmp(method, "remove") == 0) {
    IParameter* parameter = findParameter(textArgument(call, 0));
    // remove only takes the parameter off the list; the reference the list held is then dropped
    // here. An unknown name leaves result as it came in and still answers true, since the method
    // itself was recognised.
    if (parameter != nullptr && remove(parameter)) {
      parameter->release();
      result.setInt(1);
    }
    return true;
  }
  if (std::strcmp(method, "lookup") == 0 || std::strcmp(method, "findParameter") == 0) {
    result.setObject(findParameter(textArgument(call, 0)), true);
    return true;
  }
  return false;
}

}  // namespace QEL
