/*
 * Maps class ids to creation functions in one table and registers a factory for them while the
 * library loads. createInstance looks the id up, offers the class to the presenter in force, and
 * makes the library's own object only when the presenter has none. Enumeration through
 * countClasses and getClassDescription reads the same table, so a row's position is the index
 * callers use. The factory is a single object whose reference counting does nothing.
 */
#include "guiclassfactory.h"

#include "alertbox.h"
#include "classfilterhost.h"
#include "dialogrunner.h"
#include "fileselector.h"
#include "optionsdialog.h"
#include "progressdialog.h"
#include "helpinfo.h"
#include "keymappingeditor.h"
#include "textview.h"
#include "qel/presenter.h"
#include "qel/text.h"
#include "sprite.h"
#include "usercontrolview.h"

namespace QEL {

namespace {

// One row of the table. The object that create returns carries a reference, which createInstance
// gives back after its query.
struct ClassEntry {
  UID classId;
  const char* name;
  IUnknown* (*create)();
};

// The cast in these functions goes through the class's own interface, which settles the IUnknown
// that is handed out.
IUnknown* createAlertBox() { return static_cast<IAlertBox*>(AlertBox::create()); }
IUnknown* createDialogRunner() { return static_cast<IDialogRunner*>(DialogRunner::create()); }
IUnknown* createOptionsDialog() { return static_cast<IOptionsDialog*>(OptionsDialog::create()); }
IUnknown* createProgressDialog() { return static_cast<IProgressDialog*>(ProgressDialog::create()); }
IUnknown* createFileSelector() { return static_cast<IFileSelector*>(FileSelector::create()); }
IUnknown* createClassFilterHost() { return static_cast<IClassFilterHost*>(ClassFilterHost::create()); }
IUnknown* createKeyMappingEditor() { return static_cast<IKeyMappingEditor*>(KeyMappingEditor::create()); }
IUnknown* createTextView() { return static_cast<ITextView*>(TextView::create()); }
IUnknown* createUserControlView() { return static_cast<IUserControlView*>(UserControlView::create()); }
IUnknown* createSprite() { return static_cast<ISprite*>(Sprite::create()); }
IUnknown* createHelpInfo() { return static_cast<IHelpInfo*>(HelpInfo::create()); }

// A new class needs a row here and nothing else in the factory: the count, the lookup and the
// descriptions follow from the table.
const ClassEntry kClasses[] = {
    {kAlertBoxClass, "AlertBox", createAlertBox},
    {kDialogRunnerClass, "DialogRunner", createDialogRunner},
    {kKeyMappingEditorClass, "KeyMappingEditor", createKeyMappingEditor},
    {kOptionsDialogClass, "OptionsDialog", createOptionsDialog},
    {kFileSelectorClass, "FileSelector", createFileSelector},
    {kProgressDialogClass, "ProgressDialog", createProgressDialog},
    {kTextViewClass, "TextView", createTextView},
    {kClassFilterHostClass, "ClassFilterHost", createClassFilterHost},
    {kUserControlViewClass, "UserControlView", createUserControlView},
    {kSpriteClass, "Sprite", createSprite},
    {kHelpInfoClass, "HelpInfo", createHelpInfo},
};
constexpr int kClassCount = static_cast<int>(sizeof kClasses / sizeof kClasses[0]);

// The presenter in force may make its own object of a class (a window
// presenter's real views); kClassNotRegistered when it has none.
tresult createPresentersView(const UID& classId, const UID& interfaceId, void** obj) {
  // The headless presenter does not offer IPresenterViewFactory, so while it is in force the
  // function ends here and the library's own classes are used.
  IPresenter* presenter = QELGetPresenter();
  void* queried = nullptr;
  if (presenter == nullptr || presenter->queryInterface(IPresenterViewFactory::iid, &queried) != kResultOk ||
      queried == nullptr) {
    return kClassNotRegistered;
  }
  auto* factory = static_cast<IPresenterViewFactory*>(queried);
  const tresult result = factory->createView(classId, interfaceId, obj);
  // The query above added this reference; it is no longer needed once createView has returned.
  factory->release();
  // On failure the caller gets no object, even if the factory had already stored one. The code is
  // passed on unchanged: kClassNotRegistered lets createInstance fall back to its own class, while
  // another failure ends the request.
  if (result != kResultOk) {
    if (*obj != nullptr) {
      static_cast<IUnknown*>(*obj)->release();
    }
    *obj = nullptr;
  } else if (*obj == nullptr) {
    // Success without an object counts as having no such view, so the fallback applies here too.
    return kClassNotRegistered;
  }
  return result;
}

// Registered while the library loads, so that callers find the classes
// without a module start of their own.
const bool registered = [] {
  // The factory is built inside this call, so registering it does not depend on the order in which
  // globals are initialized.
  QELGetPlugInManager()->registerClassFactory(&GuiClassFactory::instance());
  return true;
}();

}  // namespace

GuiClassFactory& GuiClassFactory::instance() {
  // Held by pointer, so that no destructor runs at exit and the plug-in manager's reference to it
  // stays valid during shutdown.
  static GuiClassFactory* const factory = new GuiClassFactory();
  return *factory;
}

tresult GuiClassFactory::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kInvalidArgument;
  }
  if (requested == kIUnknownUID || requested == IClassFactory::iid || requested == IClassFactory::kAlternateUID) {
    *obj = static_cast<IClassFactory*>(this);
    // No retain is needed here, because the counting methods of this class change nothing.
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult GuiClassFactory::createInstance(const UID& classId, const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kInvalidArgument;
  }
  *obj = nullptr;
  for (const ClassEntry& entry : kClasses) {
    if (entry.classId == classId) {
      // Only ids found in the table reach the presenter; it cannot add classes that the library
      // does not list.
      const tresult presenters = createPresentersView(classId, interfaceId, obj);
      if (presenters != kClassNotRegistered) {
        return presenters;
      }
      IUnknown* made = entry.create();
      const tresult result = made->queryInterface(interfaceId, obj);
      // Drops the reference from creation. After a successful query the caller's reference
      // remains; after a failed one nothing here keeps the object.
      made->release();
      return result;
    }
  }
  return kClassNotRegistered;
}

void GuiClassFactory::getVersion(PlugInVersionRecord& version) const {
  version.title = QELGetConstantString("qelgui");
  version.version = QELGetConstantString("1.0");
  version.vendor = QELGetConstantString("Gearbay");
  version.copyright = QELGetEmptyString();
  version.url = QELGetEmptyString();
}

int GuiClassFactory::countClasses() const { return kClassCount; }

bool GuiClassFactory::getClassDescription(PlugInClassRecord& description, int index) const {
  // With the eleven rows above, 10 is the last valid index; -1 and 11 return false and leave the
  // description untouched.
  if (index < 0 || index >= kClassCount) {
    return false;
  }
  description.kind = 0;
  description.classId = kClasses[index].classId;
  description.category = QELGetConstantString("GUI");
  description.name = QELGetConstantString(kClasses[index].name);
  description.subCategory = QELGetEmptyString();
  description.description = QELGetEmptyString();
  return true;
}

// None of the classes has attributes, whatever id is asked for.
bool GuiClassFactory::getClassAttributes(IAttributeList&, const UID&) { return false; }

}  // namespace QEL
