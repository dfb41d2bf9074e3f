/*
 * Finds a server's icon by describing the server to short-lived plug-in objects and asking them
 * for an image. The server category is first turned into a sub-category, which both lookups share.
 * The class object, which also knows the identifier and name, is asked first, and the category
 * object only when that gives nothing.
 */
#include "controlpanels/servericon.h"

#include "app/plugins/plugincategory.h"
#include "app/plugins/pluginclass.h"
#include "foundation/object/storage.h"
#include "foundation/storage/attributes.h"
#include "foundation/text/uidtext.h"

namespace Gearbay {

namespace {
constexpr const char* kControlPanelCategory = "ControlPanel";
}

QEL::String serverSubCategory(const QEL::String& serverCategory) {
  if (serverCategory == QEL::String("AUD")) {
    return QEL::String("AudioDevice");
  }
  if (serverCategory == QEL::String("MID")) {
    return QEL::String("MidiDevice");
  }
  return QEL::String();
}

QEL::IImage* findServerIcon(const QEL::UID& classId, const QEL::String& name, const QEL::String& serverCategory) {
  const QEL::String category(kControlPanelCategory);
  const QEL::String subCategory = serverSubCategory(serverCategory);

  // The class value is what the plug-in presentation shows a class as; its
  // sub-category is set only through its stored form.
  QEL::Attributes stored;
  QEL::String classText;
  stored.setStringValue("classID", QEL::formatUID(classId, classText));
  stored.setStringValue("name", name);
  stored.setStringValue("category", category);
  stored.setStringValue("subCategory", subCategory);
  auto* shown = new QEL::PlugInClass;
  shown->load(QEL::Storage(stored));
  QEL::IImage* icon = shown->getClassIcon();
  // Only the describing object goes here; the image belongs to the theme and stays usable after
  // it.
  shown->release();
  if (icon != nullptr) {
    return icon;
  }
  // For "MID" this asks for ControlPanel with MidiDevice; a server category without a mapping,
  // such as "XYZ", asks with an empty sub-category.
  auto* group = new QEL::PlugInCategory(category, subCategory, QEL::String());
  icon = group->getCategoryIcon();
  group->release();
  return icon;
}

}  // namespace Gearbay
