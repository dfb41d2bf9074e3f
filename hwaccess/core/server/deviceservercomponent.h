// A component that takes part in a device server's synchronisation: clients
// see its parameters and are told when they change.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/data/corecomponent.h"
#include "core/runtime/corefourcc.h"

class CoreMessageAttributes;
class DeviceServerBase;

constexpr uint32_t kServerComponentCode = coreFourCC("SvCo");
constexpr uint32_t kServerRootCode = coreFourCC("SvRt");

class DeviceServerComponent : public CoreComponent {
 public:
  // Change kinds a parameter tells its observers beside kValueChanged.
  static constexpr int32_t kPropertiesChanged = 4;

  explicit DeviceServerComponent(std::string_view name) : CoreComponent(name) {}

  // 'SvCo' answers the component, besides what a component answers.
  void* queryInterface(uint32_t code) override;
  // The nearest ancestor (or this) that answers 'SvRt'; null outside a server.
  virtual DeviceServerBase* serverRoot();
  // A message a client addressed to this component by its "url". Ignored here.
  virtual void handleMessage(const CoreMessageAttributes& message);
  // Marks the component modified (through the base) and sends the change to
  // the server's clients.
  void parameterChanged(CoreParameter* parameter, int32_t kind) override;
};
