// The process-wide plug-in manager: the classes that registered factories
// offer, by class UID and by category. It is never destroyed: the factories
// belong to modules that may already be gone when static destructors run, and
// the category lists it hands out must outlive every caller.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qel/plugins.h"
#include "qel/refcountedobject.h"

namespace QEL {

// One class of a registered factory, as the manager describes it.
class PlugInClassDescription final : public RefCountedObject<IPlugInClassDescription, kInvalidArgument> {
 public:
  // Retains the record's strings (null ones become the empty string).
  PlugInClassDescription(const PlugInClassRecord& record, IClassFactory* factory);

  const UID& getClassID() const override { return classId_; }
  IStringObject* getCategory() const override { return category_; }
  IStringObject* getName() const override { return name_; }
  IStringObject* getSubCategory() const override { return subCategory_; }
  IClassFactory* getClassFactory() const override { return factory_; }
  bool getClassAttributes(IAttributeList& attributes) const override {
    return factory_ != nullptr && factory_->getClassAttributes(attributes, classId_);
  }

  // The factory that makes the class; null once that factory is unregistered.
  IClassFactory* factory() const { return factory_; }
  void forgetFactory() { factory_ = nullptr; }
  const std::string& categoryKey() const { return categoryKey_; }

 private:
  ~PlugInClassDescription() override;

  UID classId_;
  IStringObject* category_;
  IStringObject* name_;
  IStringObject* subCategory_;
  IStringObject* description_;
  IClassFactory* factory_;
  std::string categoryKey_;
};

// The classes of one category. Owned by the manager, so counting does nothing.
class PlugInClassList final : public IPlugInClassList {
 public:
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  int count() const override;
  IPlugInClassDescription* getClass(int index) const override;

  void add(PlugInClassDescription* description) { classes_.push_back(description); }
  void remove(PlugInClassDescription* description);

 private:
  std::vector<PlugInClassDescription*> classes_;  // the manager holds their references
};

class PlugInManager final : public IPlugInManager {
 public:
  static PlugInManager& instance();

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  tresult createInstance(const UID& classId, const UID& interfaceId, void** obj) override;
  int scanFolder(const IUrlBase& folder, const char* category, int flags, int reserved, IUnknown* filter) override;
  void unloadModules() override;
  tresult registerClassFactory(IClassFactory* factory) override;
  tresult unregisterClassFactory(IClassFactory* factory) override;
  IPlugInClassList* getClassesOfCategory(const char* category) override;
  IPlugInClassDescription* getClassDescription(const UID& classId) override;

 private:
  struct UIDHash {
    size_t operator()(const UID& uid) const;
  };
  struct Registration {
    IClassFactory* factory;
    std::vector<PlugInClassDescription*> classes;
  };

  PlugInManager() = default;
  ~PlugInManager() = default;

  PlugInClassList& categoryList(const std::string& category);
  std::vector<Registration>::iterator findRegistration(IClassFactory* factory);

  // A module that a scan loaded.
  struct Module {
    std::string path;  // canonical
    void* handle;
    ModuleRef base;
    IClassFactory* factory;  // the module's reference is held here
    bool started;            // QELModuleMain(1) was called and agreed
  };
  bool loadModule(const std::string& path);
  int scanPath(const IUrlBase& folder, int flags, IFileFilterBase* filter, int depth);

  std::vector<Registration> registrations_;
  std::vector<Module> modules_;
  std::unordered_map<UID, PlugInClassDescription*, UIDHash> classes_;
  std::map<std::string, std::unique_ptr<PlugInClassList>, std::less<>> categories_;
};

}  // namespace QEL
