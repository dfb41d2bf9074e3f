// ParamList: the parameters a container holds, each with one reference, plus
// named nested lists that are searched by tag and reached by "@name[index]".
// The base list creates parameters only through the plug-in manager; a
// container puts its own factory in place by deriving from it.
#pragma once

#include "foundation/text/mutablecstring.h"
#include "foundation/base/vector.h"
#include "qel/base.h"

namespace QEL {

class IParameter;
class IParamObserver;

class ParamList {
 public:
  // A named row of parameters, each held with one reference.
  struct NestedList {
    Vector<IParameter*> items;
    MutableCString name;
  };

  ParamList() = default;
  ParamList(const ParamList&) = delete;
  ParamList& operator=(const ParamList&) = delete;
  // Releases every parameter.
  virtual ~ParamList();

  // A new parameter of the class (one reference), or null.
  virtual IParameter* createParameter(const UID& classId);

  // Takes over the caller's reference; false when the list could not grow
  // (the reference stays with the caller).
  bool append(IParameter* parameter);
  // Takes over the caller's reference; the nested list is made on first use.
  bool appendToNested(const MutableCString& listName, IParameter* parameter);

  IParameter* findByName(const MutableCString& name) const;
  IParameter* findByTag(int tag) const;
  // Takes the parameter out without releasing it; false when not listed.
  bool remove(IParameter* parameter);
  // Releases every parameter and deletes the nested lists.
  void removeAll();

  int count() const { return items.count(); }
  IParameter* at(int index) const { return items.at(index); }
  const NestedList* findNested(const char* listName) const;

  IParamObserver* getController() const { return controller; }
  void setController(IParamObserver* observer) { controller = observer; }

 private:
  static constexpr int kGrowthStep = 5;

  Vector<IParameter*> items{kGrowthStep};
  Vector<NestedList*> nestedLists{kGrowthStep};
  IParamObserver* controller = nullptr;
};

}  // namespace QEL
