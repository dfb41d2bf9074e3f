/*
 * Drives a tree of named nodes and answers questions about it by text. Start-up passes one context
 * down in child order, shutdown walks back in reverse, and a command goes from child to child
 * until one handles it. Scripts enter through getProperty and invokeMethod, which take names apart
 * and then use the same lookups as C++ callers. The context is a counted reference, while named
 * objects are plain pointers. The parameter container exists from construction to destruction, so
 * methods use it without a null check.
 */
#include "app/components/component.h"

#include <cstdlib>
#include <cstring>

#include "app/components/rootcomponent.h"
#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "foundation/messaging/message.h"
#include "foundation/object/storage.h"
#include "foundation/object/systemidentifiers.h"
#include "foundation/text/variant.h"

namespace QEL {

namespace {

// Rows only describe the methods; invokeMethod compares the names itself, so a new method needs a
// row here and a branch there. The null row ends the table.
const MethodRow kComponentMethods[] = {
    {"findParameter", "name: string", "Parameter"},
    {"interpretCommand", "category: string, name: string, checkOnly: bool = false, invoker: Object = null", "bool"},
    {nullptr, nullptr, nullptr},
};

// Only fixed names have rows. "self" and the bracketed forms such as "children[" are answered by
// getProperty alone.
const PropertyRow kComponentProperties[] = {
    {"name", PropertyType::kString | PropertyType::kReadOnly, nullptr, nullptr},
    {"title", PropertyType::kString | PropertyType::kReadOnly, nullptr, nullptr},
    {"parent", PropertyType::kObject | PropertyType::kReadOnly, "Component", &Component::metaClass},
    {nullptr, 0, nullptr, nullptr},
};

// Initialising this constant runs the lambda, so the tables are installed during static
// initialisation without an explicit start-up call.
[[maybe_unused]] const bool componentTablesSet = [] {
  Component::metaClass.setMethodTable(kComponentMethods);
  Component::metaClass.setPropertyTable(kComponentProperties);
  return true;
}();

Variant intVariant(int64_t value) {
  Variant result;
  result.setInt(value);
  return result;
}

// The text of a string argument, "" for anything else.
MutableCString textArgument(const IMessage& call, int index) {
  const VariantRecord& argument = call.getArg(index);
  if (argument.valueType() != VariantRecord::kString) {
    return MutableCString();
  }
  return MutableCString::fromString(String(argument.string), kEncodingUtf8);
}

// Accepts digits only: "12" passes, while "", "-1" and "1a" fail, so a negative index never
// reaches atoi.
bool isDecimal(const char* text) {
  if (*text == '\0') {
    return false;
  }
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') {
      return false;
    }
  }
  return true;
}

// Whether name begins with prefix; the bracketed key is then put into key.
bool bracketKey(MutableCString& key, const MutableCString& name, const char* prefix) {
  // The prefix includes the opening bracket, so "hasParam[" cannot match a longer word that merely
  // starts with hasParam. On a mismatch the key stays untouched.
  if (std::strncmp(name.str(), prefix, std::strlen(prefix)) != 0) {
    return false;
  }
  name.extractBracketValue(key, prefix);
  return true;
}

}  // namespace

QEL_DEFINE_CLASS(Component, ObjectNode, nullptr);

Component::Component(const String& name, const String& titleText)
    : ObjectNode(name), componentTitle(titleText), parameters(new ParamContainer(this)) {}

Component::Component(const Component& other)
    : ObjectNode(other),
      IComponentLifecycle(),
      IExtensionProvider(),
      IController(),
      IParamObserver(),
      IViewFactory(),
      ICommandHandler(),
      IComponentReserved(),
      context(other.context),
      componentTitle(other.componentTitle),
      parameters(static_cast<ParamContainer*>(other.parameters->clone())) {
  if (context != nullptr) {
    context->retain();
  }
  // The cloned container and its parameters must refer to this copy instead of the source
  // component; each parameter keeps the tag it had.
  parameters->setController(this);
  for (int i = 0; i < parameters->countParameters(); ++i) {
    IParameter* parameter = parameters->getParameterAt(i);
    parameter->connect(this, parameter->getTag());
  }
}

// The container is emptied before its reference is dropped, so the parameters leave it even if
// someone else still holds the container.
Component::~Component() {
  releaseContext();
  namedObjects.clear();
  signalSlots.removeAll();
  parameters->removeAll();
  parameters->release();
}

// Each interface is a separate base with its own address inside the object, so the pointer must be
// cast to exactly the base asked for. Unknown ids go on to ObjectNode, and a successful answer
// carries one reference that the caller must release.
tresult Component::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kResultFailed;
  }
  void* found = nullptr;
  if (interfaceId == IComponentLifecycle::iid) {
    found = static_cast<IComponentLifecycle*>(this);
  } else if (interfaceId == IExtensionProvider::iid) {
    found = static_cast<IExtensionProvider*>(this);
  } else if (interfaceId == IController::iid) {
    found = static_cast<IController*>(this);
  } else if (interfaceId == IParamObserver::iid) {
    found = static_cast<IParamObserver*>(this);
  } else if (interfaceId == IViewFactory::iid) {
    found = static_cast<IViewFactory*>(this);
  } else if (interfaceId == ICommandHandler::iid) {
    found = static_cast<ICommandHandler*>(this);
  } else if (interfaceId == IComponentReserved::iid) {
    found = static_cast<IComponentReserved*>(this);
  }
  if (found == nullptr) {
    return ObjectNode::queryInterface(interfaceId, obj);
  }
  retain();
  *obj = found;
  return kResultOk;
}

bool Component::load(const Storage& storage) {
  if (parameters->countParameters() > 0) {
    parameters->load(storage);
  }
  return true;
}

bool Component::save(const Storage& storage) const {
  if (parameters->countParameters() > 0) {
    parameters->save(storage);
  }
  return true;
}

String Component::getTitleOrName() const { return componentTitle.isEmpty() ? getName() : componentTitle; }

bool Component::toString(String& text) const {
  text = getTitleOrName();
  return true;
}

ITheme* Component::getTheme() const { return RootComponent::instance().getTheme(); }

// Clearing the pointer makes a second call do nothing, which matters because terminate and the
// destructor both come through here.
void Component::releaseContext() {
  if (context != nullptr) {
    context->release();
    context = nullptr;
  }
}

Component* Component::getChildComponent(int index) const {
  ObjectNode* child = getChildNode(index);
  if (child == nullptr || !child->canCast(Component::metaClass)) {
    return nullptr;
  }
  return static_cast<Component*>(child);
}

tresult Component::initialize(IUnknown* newContext) {
  // The new context is retained before the old one is released, so initialising again with the
  // same object cannot destroy it in between.
  if (newContext != nullptr) {
    newContext->retain();
  }
  releaseContext();
  context = newContext;

  const int count = countChildren();
  for (int i = 0; i < count; ++i) {
    Component* child = getChildComponent(i);
    // Nodes that are not components may sit among the children; they take no part in start-up and
    // do not count as failures.
    if (child == nullptr) {
      continue;
    }
    const tresult result = child->initialize(context);
    if (result == kResultOk) {
      continue;
    }
    // Roll back: the children that did start stop again, newest first; the
    // failing child cleaned up after itself.
    for (int j = i - 1; j >= 0; --j) {
      if (Component* started = getChildComponent(j)) {
        started->terminate();
      }
    }
    releaseContext();
    return result;
  }
  return kResultOk;
}

// Reverse order lets a later child stop while the earlier ones it may rely on still run. Child
// results are ignored, so one failure does not keep the rest from stopping.
tresult Component::terminate() {
  for (int i = countChildren() - 1; i >= 0; --i) {
    if (Component* child = getChildComponent(i)) {
      child->terminate();
    }
  }
  releaseContext();
  return kResultOk;
}

// The first child that refuses ends the walk, so later children may not be asked at all.
bool Component::canTerminate() {
  const int count = countChildren();
  for (int i = 0; i < count; ++i) {
    Component* child = getChildComponent(i);
    if (child != nullptr && !child->canTerminate()) {
      return false;
    }
  }
  return true;
}

int Component::countParameters() const { return parameters->countParameters(); }

IParameter* Component::getParameterAt(int index) const {
  if (index < 0 || index >= parameters->countParameters()) {
    return nullptr;
  }
  return parameters->getParameterAt(index);
}

IParameter* Component::findParameter(const MutableCString& name) const { return parameters->findParameter(name); }

IParameter* Component::findParameterByTag(int tag) const { return parameters->findParameterByTag(tag); }

// The class id plays no part in the search. The pointer comes back without an added reference, so
// a caller that keeps it must retain it.
IUnknown* Component::getObject(const MutableCString& name, const UID&) {
  for (const NamedObject& entry : namedObjects) {
    if (std::strcmp(entry.name.str(), name.str()) == 0) {
      return entry.object;
    }
  }
  return nullptr;
}

void Component::addNamedValue(const MutableCString& name, IUnknown* object) { namedObjects.push_back({name, object}); }

// A component with children lets every category through, because a descendant may know it. One
// without children declines, so a leaf that handles commands must override this.
bool Component::checkCommandCategory(const CommandMsg&) { return countChildren() > 0; }

bool Component::interpretCommand(const CommandMsg& msg) {
  const int count = countChildren();
  for (int i = 0; i < count; ++i) {
    Component* child = getChildComponent(i);
    // The category check comes first and spares a child commands it has declined. A child that
    // accepts the category but returns false does not stop the search.
    if (child != nullptr && child->checkCommandCategory(msg) && child->interpretCommand(msg)) {
      return true;
    }
  }
  return false;
}

// A path match wins over an index: with a child named "2", the key "2" finds that child, and only
// without such a match does it mean the child at index 2.
ObjectNode* Component::findChildByKey(const MutableCString& key) const {
  if (key.isEmpty()) {
    return nullptr;
  }
  if (ObjectNode* found = findNodeByPath(String(key.str(), kEncodingUtf8))) {
    return found;
  }
  if (isDecimal(key.str())) {
    return getChildNode(std::atoi(key.str()));
  }
  return nullptr;
}

// True means that the name was understood, not that something was found. An unknown child gives a
// null object and an unknown parameter gives 0, both with true; only an unrecognised name returns
// false.
bool Component::getProperty(Variant& value, const MutableCString& name) const {
  const char* text = name.str();
  if (std::strcmp(text, "name") == 0) {
    value.setString(getName());
    return true;
  }
  if (std::strcmp(text, "title") == 0) {
    value.setString(getTitleOrName());
    return true;
  }
  if (std::strcmp(text, "parent") == 0) {
    ObjectNode* parent = getParent();
    value.setObject(parent != nullptr ? parent->asUnknown() : nullptr, false);
    return true;
  }
  if (std::strcmp(text, "self") == 0) {
    value.setObject(const_cast<Component*>(this)->asUnknown(), false);
    return true;
  }
  MutableCString key;
  if (bracketKey(key, name, "children[")) {
    ObjectNode* child = findChildByKey(key);
    value.setObject(child != nullptr ? child->asUnknown() : nullptr, false);
    return true;
  }
  if (bracketKey(key, name, "hasChild[")) {
    value = intVariant(findChildByKey(key) != nullptr ? 1 : 0);
    return true;
  }
  // Only the first 11 characters are compared, so any name that begins with "numChildren" gives
  // the count.
  if (std::strncmp(text, "numChildren", 11) == 0) {
    value = intVariant(countChildren());
    return true;
  }
  if (bracketKey(key, name, "hasParam[")) {
    value = intVariant(findParameter(key) != nullptr ? 1 : 0);
    return true;
  }
  // Asks this same method about the inner name and discards the value: "hasProperty[title]" gives
  // 1. The call is virtual, so properties added by a subclass are found too.
  if (bracketKey(key, name, "hasProperty[")) {
    Variant probe;
    value = intVariant(getProperty(probe, key) ? 1 : 0);
    return true;
  }
  if (bracketKey(key, name, "hasObject[")) {
    value = intVariant(const_cast<Component*>(this)->getObject(key, UID{}) != nullptr ? 1 : 0);
    return true;
  }

  // The position in this list selects the case in the switch below, so a new prefix needs a
  // matching case and a higher loop bound.
  static const char* const kParamPrefixes[] = {"paramValue[", "paramEnabled[", "paramMin[", "paramMax[",
                                               "paramEditable["};
  for (int kind = 0; kind < 5; ++kind) {
    if (!bracketKey(key, name, kParamPrefixes[kind])) {
      continue;
    }
    IParameter* parameter = findParameter(key);
    if (parameter == nullptr) {
      value = intVariant(0);
      return true;
    }
    switch (kind) {
      case 0:
        value = parameter->getValue();
        break;
      case 1:
        value = intVariant(parameter->isEnabled() ? 1 : 0);
        break;
      case 2:
        value = parameter->getMin();
        break;
      case 3:
        value = parameter->getMax();
        break;
      default:
        // Editable needs both conditions: an enabled parameter in the readOnly state gives 0.
        value = intVariant(parameter->isEnabled() && !parameter->getState(IParameter::readOnly) ? 1 : 0);
        break;
    }
    return true;
  }
  return false;
}

bool Component::invokeMethod(Variant& result, IMessage& call) {
  const char* method = call.getID();
  if (std::strcmp(method, "findParameter") == 0) {
    IParameter* parameter = findParameter(textArgument(call, 0));
    result.setObject(parameter, true);
    return true;
  }
  if (std::strcmp(method, "interpretCommand") == 0) {
    // Both texts are kept in locals so that what str() returns stays valid until interpretCommand
    // has finished with the message.
    const MutableCString category = textArgument(call, 0);
    const MutableCString commandName = textArgument(call, 1);
    CommandMsg msg;
    msg.category = category.str();
    msg.name = commandName.str();
    if (call.getArgCount() > 2) {
      const VariantRecord& check = call.getArg(2);
      // Only a non-zero int or float asks for a mere check. A missing argument or one of another
      // type leaves the flag unset, and the command is carried out.
      if ((check.valueType() == VariantRecord::kInt && check.intValue != 0) ||
          (check.valueType() == VariantRecord::kFloat && check.floatValue != 0.0)) {
        msg.flags |= CommandMsg::kCheckOnly;
      }
    }
    if (call.getArgCount() > 3 && call.getArg(3).valueType() == VariantRecord::kObject) {
      msg.invoker = call.getArg(3).object;
    }
    result = intVariant(interpretCommand(msg) ? 1 : 0);
    return true;
  }
  if (std::strcmp(method, "find") == 0) {
    const VariantRecord& argument = call.getArg(0);
    // An argument that is not a string becomes a String built from null instead of having its
    // value read as text.
    const String path(argument.valueType() == VariantRecord::kString ? argument.string : nullptr);
    IObjectNode* found = findChildByPath(path);
    result.setObject(found, false);
    return true;
  }
  return false;
}

void signalPropertyChanged(Object& object, const char* propertyName) {
  Variant argument;
  argument.setString(String(propertyName, kEncodingAscii));
  auto* message = new Message(Ids::propertyChanged, argument);
  object.signal(message->asMessage());
  // Gives up the creator's reference once the signal call has returned.
  message->release();
}

}  // namespace QEL
