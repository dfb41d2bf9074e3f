// Component: the unit of the application's object tree. A named node that
// owns parameters, takes part in the start-up and shut-down of the tree,
// passes commands down to its children, answers scripts and skins by
// property names and keeps named objects for skins to find.
#pragma once

#include "app/commands/commandhandler.h"
#include "app/components/componentinterfaces.h"
#include "app/parameters/controllerinterface.h"
#include "app/parameters/extensionprovider.h"
#include "app/parameters/paramobserver.h"
#include "foundation/messaging/signalslot.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/tree/objectnode.h"

#include <list>

namespace QEL {

class ITheme;
class ParamContainer;

class Component : public ObjectNode,
                  public IComponentLifecycle,
                  public IExtensionProvider,
                  public IController,
                  public IParamObserver,
                  public IViewFactory,
                  public ICommandHandler,
                  public IComponentReserved {
  QEL_DECLARE_CLASS(Component)
 public:
  explicit Component(const String& name = String(), const String& title = String());
  // The copy holds its own references (context, title, clones of the
  // parameters); named objects and signal slots start empty.
  Component(const Component& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  Object* clone() const override { return new Component(*this); }
  // The parameters are stored only when there are any; true either way.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;
  // The title, or the name when the title is empty.
  bool toString(String& text) const override;

  // 26: the theme the root loaded; null before one is loaded.
  virtual ITheme* getTheme() const;

  // IComponentLifecycle
  tresult initialize(IUnknown* context) override;
  tresult terminate() override;
  bool canTerminate() override;

  // IExtensionProvider
  IUnknown* getExtension(const MutableCString&) override { return nullptr; }

  // IController
  int countParameters() const override;
  IParameter* getParameterAt(int index) const override;
  IParameter* findParameter(const MutableCString& name) const override;
  IParameter* findParameterByTag(int tag) const override;
  IUnknown* getObject(const MutableCString& name, const UID& classId) override;

  // IParamObserver
  bool paramChanged(IParameter*) override { return false; }
  void paramEdit(IParameter*, bool) override {}

  // IViewFactory
  IUnknown* createView(const String&, IUnknown*, const void*) override { return nullptr; }

  // ICommandHandler: the walk over the children.
  bool checkCommandCategory(const CommandMsg& msg) override;
  bool interpretCommand(const CommandMsg& msg) override;

  tresult reserved() override { return kNotImplemented; }

  // IObserver and IScriptObject
  void notify(ISubject*, IMessage*) override {}
  bool getProperty(Variant& value, const MutableCString& name) const override;
  bool setProperty(const MutableCString&, const Variant&) override { return false; }
  bool invokeMethod(Variant& result, IMessage& call) override;

  const String& getTitle() const { return componentTitle; }
  void setTitle(const String& text) { componentTitle = text; }
  // The title, or the name when the title is empty.
  String getTitleOrName() const;
  IUnknown* getContext() const { return context; }
  ParamContainer& getParameters() const { return *parameters; }
  SignalSlotList& getSignalSlots() { return signalSlots; }

  // Appends an entry; no reference is taken, the object's owner keeps it
  // alive while the component lives. The first entry of a name wins.
  void addNamedValue(const MutableCString& name, IUnknown* object);

  // The child component at the index, null for other nodes.
  Component* getChildComponent(int index) const;
  // "children[key]": a path below this component, else a child index.
  ObjectNode* findChildByKey(const MutableCString& key) const;

  ICommandHandler* asCommandHandler() { return this; }
  IComponentLifecycle* asLifecycle() { return this; }

 protected:
  ~Component() override;

 private:
  void releaseContext();

  IUnknown* context = nullptr;
  String componentTitle;
  ParamContainer* parameters;
  SignalSlotList signalSlots;
  struct NamedObject {
    MutableCString name;
    IUnknown* object;
  };
  std::list<NamedObject> namedObjects;
};

// Sends "propertyChanged" with the name to the object's observers.
void signalPropertyChanged(Object& object, const char* propertyName);

}  // namespace QEL
