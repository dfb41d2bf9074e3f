// ParamContainer: the parameters a component owns. It creates them by class,
// names them and hands them the component as controller and a tag, finds them
// by name, by "@list[index]" or by tag, stores and restores the storable ones,
// and lets scripts build parameters.
#pragma once

#include "app/parameters/controllerinterface.h"
#include "app/parameters/paramlist.h"
#include "foundation/object/object.h"

namespace QEL {

class IAliasParameter;
class IParameter;
class IParamObserver;

class ParamContainer : public Object, public IController {
  QEL_DECLARE_CLASS(ParamContainer)
 public:
  // The tag of the first parameter that a script adds (then one more for each listed one).
  static constexpr int kFirstScriptTag = 101;
  // The image interface of an image provider, as addImage answers it.
  static constexpr UID kImageInterfaceUID = makeUID(0x9E539BC2, 0x6155, 0x4851, 0x8ADD, 0x5B1083570AB1);

  // controller: handed to every parameter added; not retained.
  explicit ParamContainer(IParamObserver* controller = nullptr);
  // The copy holds references of its own to clones of the parameters.
  ParamContainer(const ParamContainer& other);
  ParamContainer& operator=(const ParamContainer&) = delete;

  void setController(IParamObserver* controller) { list->setController(controller); }
  IParamObserver* getController() const { return list->getController(); }

  // Each add creates, names, connects and lists the parameter; the list keeps
  // its reference and the result carries none. Null when the class cannot be
  // created or the list cannot hold it.
  IParameter* addParam(const MutableCString& name, int tag);
  IParameter* addInteger(int min, int max, const MutableCString& name, int tag);
  IParameter* addFloat(double min, double max, const MutableCString& name, int tag);
  IParameter* addString(const MutableCString& name, int tag);
  IParameter* addMenu(const MutableCString& name, int tag);
  IParameter* addList(const MutableCString& name, int tag);
  IParameter* addColor(const MutableCString& name, int tag);
  IParameter* addCommand(const MutableCString& category, const MutableCString& command,
                         const MutableCString& name, int tag);
  // The new image provider's image interface.
  IUnknown* addImage(const MutableCString& name, int tag);
  IAliasParameter* addAlias(const MutableCString& name, int tag);
  // Connects and lists a parameter whose reference the caller hands over;
  // null (and the reference released) when the list cannot hold it.
  IParameter* add(IParameter* parameter, int tag);
  // Lists the parameter in the nested list of that name (made on first use),
  // taking over the caller's reference; false (reference released) on failure.
  bool addToNestedList(const MutableCString& listName, IParameter* parameter, int tag);

  // Takes the parameter out; the caller takes over the list's reference.
  bool remove(IParameter* parameter);
  // Releases every parameter and deletes the nested lists.
  void removeAll();

  // A new parameter of the class with one reference, or null.
  IParameter* createParameter(const UID& classId);

  // IController
  int countParameters() const override { return list->count(); }
  IParameter* getParameterAt(int index) const override { return list->at(index); }
  IParameter* findParameter(const MutableCString& name) const override { return list->findByName(name); }
  IParameter* findParameterByTag(int tag) const override { return list->findByTag(tag); }
  IUnknown* getObject(const MutableCString&, const UID&) override { return nullptr; }

  // IUnknown
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // Object
  Object* clone() const override { return new ParamContainer(*this); }
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

  // IScriptObject
  bool getProperty(Variant&, const MutableCString&) const override { return false; }
  bool setProperty(const MutableCString&, const Variant&) override { return false; }
  bool invokeMethod(Variant& result, IMessage& call) override;

 protected:
  ~ParamContainer() override;

 private:
  IParameter* createNamed(const UID& classId, const MutableCString& name);
  // Connects and lists a new parameter; releases it and answers null when it cannot be listed.
  IParameter* enlist(IParameter* parameter, int tag);
  IParameter* addByScript(IMessage& call, int tag);

  ParamList* list;
};

}  // namespace QEL
