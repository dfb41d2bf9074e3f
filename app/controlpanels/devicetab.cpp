/*
 * Keeps a control panel item together with an editable title held as a parameter, so that a
 * changed title passes through paramChanged to the item's open editor.
 */
#include "controlpanels/devicetab.h"

#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "controlpanels/controlpanelitem.h"

namespace Gearbay {

QEL_DEFINE_CLASS(DeviceTab, QEL::Component, nullptr);

DeviceTab::DeviceTab() { getParameters().addString("title", kTitleTag); }

DeviceTab::DeviceTab(const DeviceTab& other) : Component(other) { setItem(other.item); }

DeviceTab::~DeviceTab() { setItem(nullptr); }

// Retaining before releasing keeps the item alive when the same one is set again. A new tab starts
// with null, so the copy constructor has nothing to release.
void DeviceTab::setItem(ControlPanelItem* panel) {
  if (panel != nullptr) {
    panel->retain();
  }
  if (item != nullptr) {
    item->release();
  }
  item = panel;
}

QEL::String DeviceTab::getTabTitle() const {
  QEL::String text;
  if (QEL::IParameter* title = findParameterByTag(kTitleTag)) {
    title->toString(text);
  }
  return text;
}

void DeviceTab::setTabTitle(const QEL::String& text) {
  if (QEL::IParameter* title = findParameterByTag(kTitleTag)) {
    title->fromString(text, false);
  }
}

// The title counts as handled even while no editor is open, so Component does not get to see it.
bool DeviceTab::paramChanged(QEL::IParameter* parameter) {
  if (parameter == nullptr || parameter->getTag() != kTitleTag) {
    return Component::paramChanged(parameter);
  }
  if (item != nullptr && item->getEditor() != nullptr) {
    item->getEditor()->setTitle(getTabTitle());
  }
  return true;
}

bool DeviceTab::getProperty(QEL::Variant& value, const QEL::MutableCString& name) const {
  if (name == "title") {
    value.setString(getTabTitle());
    return true;
  }
  if (name == "canEditTitle") {
    value.setBool(item != nullptr && item->getEditor() != nullptr && item->getEditor()->canEditTitle());
    return true;
  }
  return Component::getProperty(value, name);
}

// A tab without an item gives null too, just like a child that is not a DeviceTab.
QEL::Object* TabItemIterator::select(QEL::Object* child) const {
  if (child == nullptr || !child->canCast(DeviceTab::metaClass)) {
    return nullptr;
  }
  return static_cast<DeviceTab*>(child)->getItem();
}

}  // namespace Gearbay
