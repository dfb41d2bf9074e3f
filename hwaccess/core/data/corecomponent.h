#pragma once

#include <cstdint>
#include <string_view>

#include "core/data/coreparameter.h"
#include "core/runtime/corename.h"
#include "core/runtime/corevector.h"

class CoreAttributes;
class CoreComponent;
class CoreDocumentHandler;
class CoreLockInterface;

// Decides which parameters ('Para') and children ('Comp') an operation
// touches. A null filter accepts everything.
class CoreFilter {
public:
  virtual ~CoreFilter() = default;
  virtual bool accepts(void* object, uint32_t kind) = 0;
};

// Asked before saving; answering true stops the save.
class CorePreSaveHook {
public:
  virtual ~CorePreSaveHook() = default;
  virtual bool stopSave(CoreComponent& component) = 0;
};

struct CoreSaveState {
  CoreDocumentHandler* writer = nullptr;
  CoreFilter* filter = nullptr;
  CorePreSaveHook* preSave = nullptr;
  CoreLockInterface* lock = nullptr;
};

struct CoreLoadState {
  const CoreAttributes* current = nullptr;
  CoreFilter* filter = nullptr;
};

// Where a component sits in its tree: the names from the top down joined
// by "/". An address for clients, not a file path.
using CoreComponentPath = CoreName<255>;

// The time (currentTimeMs) of the last change of a persistent parameter
// anywhere in the library; saving waits for changes to settle.
int64_t coreLastParameterChangeMs();

// A named node of device state holding parameters and child components.
class CoreComponent : public CoreUnknown, public CoreParameterObserver {
public:
  enum Flag : uint32_t {
    kWriteClassId = 1,      // write "__classid" when saving and synchronising
    kSkipSave = 2,          // left out when the parent saves
    kNotOwnedByParent = 4,  // the parent never destroys it
  };

  // The name is kept to at most 31 bytes, cut between UTF-8 characters.
  explicit CoreComponent(std::string_view name);
  // Destroys the children (unless not owned), then the parameters, then
  // the owned objects.
  ~CoreComponent() override;

  // 'Comp' answers the component, 'IPaO' its parameter-observer face.
  void* queryInterface(uint32_t code) override;
  // Hook with no effect in the base.
  virtual void hook() {}
  // 16 bytes; all zero for the base class.
  virtual const uint8_t* classId() const;
  virtual CoreComponent* findChild(const char* name) const;
  // By name hash, then by name, so two names that hash alike never find
  // each other's parameter. A null name finds a parameter without a name.
  virtual CoreParameter* findParameter(const char* name) const;
  virtual void applyToParameters(bool onlyPersistent, void (*apply)(CoreParameter&, void*), void* value,
                                 CoreFilter* filter);
  virtual bool load(CoreLoadState& state);
  virtual bool save(CoreSaveState& state);
  virtual void idle();

  void parameterChanged(CoreParameter* parameter, int32_t kind) override;

  // The component takes each over.
  void addParameter(CoreParameter* parameter);
  void addChild(CoreComponent* child);
  void addOwnedObject(CoreUnknown* object);
  // Puts replacement where child was (child leaves the tree, not
  // destroyed) or, when child is not one of ours, at the end. False when
  // either is null or no memory was left.
  bool replaceChild(CoreComponent* child, CoreComponent* replacement);

  const char* name() const { return name_.c_str(); }
  CoreComponent* parent() const { return parent_; }
  uint32_t flags() const { return flags_; }
  void setFlags(uint32_t flags) { flags_ = flags; }
  int32_t parameterCount() const { return parameters_.count(); }
  CoreParameter* parameterAt(int32_t index) const { return static_cast<CoreParameter*>(parameters_[index]); }
  int32_t persistentCount() const { return persistentCount_; }
  int32_t publishedCount() const { return publishedCount_; }
  int32_t childCount() const { return children_.count(); }
  CoreComponent* childAt(int32_t index) const { return static_cast<CoreComponent*>(children_[index]); }
  bool excludedFromSync() const { return excludedFromSync_; }
  void setExcludedFromSync(bool excluded) { excludedFromSync_ = excluded; }

  // Names from the top down joined by "/", empty names skipped, cut at 254
  // characters.
  CoreComponentPath getPath() const;
  bool isModified() const { return modified_; }
  bool hasModifiedParameters() const;
  void clearModified();

private:
  CoreName32 name_;
  CoreObjectVector parameters_;
  int32_t persistentCount_ = 0;
  int32_t publishedCount_ = 0;
  CoreComponent* parent_ = nullptr;
  CoreObjectVector children_;
  uint32_t flags_ = 0;
  bool modified_ = false;
  CoreObjectVector ownedObjects_;
  bool excludedFromSync_ = false;
};
