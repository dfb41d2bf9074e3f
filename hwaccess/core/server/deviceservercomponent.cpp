/*
 * Passes a parameter change up the parent chain to the nearest server root, which sends it to the
 * clients once the base class has handled it.
 */
#include "core/server/deviceservercomponent.h"

#include "core/server/deviceserverbase.h"

void* DeviceServerComponent::queryInterface(uint32_t code) {
  if (code == kServerComponentCode) return static_cast<DeviceServerComponent*>(this);
  return CoreComponent::queryInterface(code);
}

DeviceServerBase* DeviceServerComponent::serverRoot() {
  for (CoreComponent* node = parent(); node; node = node->parent()) {
    // The pointer arrives as void*, so whatever answers this code must hand out a
    // DeviceServerBase* exactly, not the address of another base.
    if (void* root = node->queryInterface(kServerRootCode)) return static_cast<DeviceServerBase*>(root);
  }
  return nullptr;
}

void DeviceServerComponent::handleMessage(const CoreMessageAttributes&) {}

void DeviceServerComponent::parameterChanged(CoreParameter* parameter, int32_t kind) {
  CoreComponent::parameterChanged(parameter, kind);
  if (!parameter || (kind != kValueChanged && kind != kPropertiesChanged)) return;
  if (parameter->descriptor().flags & CoreParameter::kPrivate) return;
  DeviceServerBase* server = serverRoot();
  if (!server || server->paused() || server->clientCount() == 0) return;
  server->sendParameter(*this, *parameter, kind);
}
