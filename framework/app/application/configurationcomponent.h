// ConfigurationComponent: a component named "Configuration" whose
// parameters mirror values of the configuration registry. A parameter named
// "<section>.<key>" (split at the last dot) stands for that registry value:
// a change of the parameter writes the registry, a change reported by the
// registry sets the parameter. A function may be attached to a parameter
// to run after each write.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "app/components/component.h"

namespace QEL {

class ConfigurationComponent : public Component {
  QEL_DECLARE_CLASS(ConfigurationComponent)
 public:
  using Callback = void (*)();

  static constexpr int kBucketCount = 512;

  ConfigurationComponent();
  // The component part by the rule of Component, and every attached function,
  // attached to the copy's parameter that stands where the source's stood.
  ConfigurationComponent(const ConfigurationComponent& other);

  Object* clone() const override { return new ConfigurationComponent(*this); }

  // Writes the parameter to the registry; false for a name without a dot.
  bool paramChanged(IParameter* parameter) override;
  // Follows "changed" of the registry.
  void notify(ISubject* subject, IMessage* message) override;

  // Attaches (or with null detaches) the function run after each write of
  // the parameter.
  void setCallback(IParameter* parameter, Callback callback);
  // The function attached to the parameter, null when none.
  Callback findCallback(IParameter* parameter) const;
  int countCallbacks() const { return entryCount; }

  // The bucket a parameter's pointer falls into.
  static int hashParameter(const IParameter* parameter, int bucketCount);

 protected:
  ~ConfigurationComponent() override;

 private:
  using Entry = std::pair<IParameter*, Callback>;

  std::vector<std::vector<Entry>> buckets;
  int entryCount = 0;
};

}  // namespace QEL
