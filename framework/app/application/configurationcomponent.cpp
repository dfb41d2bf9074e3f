/*
 * Keeps parameters and registry values in step in both directions. A changed parameter enters
 * through paramChanged, which writes the registry and then runs the function attached to that
 * parameter; a registry change enters through notify, which finds the parameter by its joined name
 * and sets it. The component observes the registry from construction to destruction, except during
 * its own write. Attached functions live in a hash table keyed by the parameter's address, which
 * setCallback and findCallback share.
 */
#include "app/application/configurationcomponent.h"

#include <algorithm>
#include <cstring>

#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "foundation/object/systemidentifiers.h"
#include "foundation/settings/configurationregistry.h"

namespace QEL {

namespace {

// Where pairs are added: the bucket vectors grow five entries at a time.
constexpr size_t kGrowDelta = 5;

// Null while there is no registry, so the constructors and the destructor skip the registration
// instead of reaching through a missing object.
ISubject* registrySubject() {
  Registry* registry = Registry::instance();
  return registry != nullptr ? registry->asSubject() : nullptr;
}

MutableCString argumentText(const IMessage& message, int index) {
  String text;
  static_cast<const Variant&>(message.getArg(index)).toString(text);
  return MutableCString::fromString(text, kEncodingAscii);
}

}  // namespace

QEL_DEFINE_CLASS(ConfigurationComponent, Component, nullptr);

// Drops the low six address bits, masks the rest to 25 bits and takes the remainder. For
// 0x12345680 and 512 buckets that is 0x48D15A, then 346. Addresses within one 64-byte block share
// a bucket, which is harmless because lookups compare the whole pointer.
int ConfigurationComponent::hashParameter(const IParameter* parameter, int bucketCount) {
  if (bucketCount <= 0) {
    return 0;
  }
  const auto low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parameter));
  return static_cast<int>(((low >> 6) & 0x1FFFFFFu) % static_cast<uint32_t>(bucketCount));
}

ConfigurationComponent::ConfigurationComponent()
    : Component(String("Configuration")), buckets(kBucketCount) {
  if (ISubject* subject = registrySubject()) {
    subject->addObserver(asObserver());
  }
}

ConfigurationComponent::ConfigurationComponent(const ConfigurationComponent& other)
    : Component(other), buckets(kBucketCount) {
  // The copy has parameters of its own, made in the source's order: each
  // function follows its parameter to the copy's parameter at the same place.
  // A function of a parameter the source does not hold has nothing to follow.
  const ParamContainer& own = getParameters();
  const ParamContainer& source = other.getParameters();
  // The smaller count keeps the walk inside both lists should they differ in length.
  const int count = std::min(own.countParameters(), source.countParameters());
  for (int index = 0; index < count; ++index) {
    if (Callback callback = other.findCallback(source.getParameterAt(index))) {
      setCallback(own.getParameterAt(index), callback);
    }
  }
  if (ISubject* subject = registrySubject()) {
    subject->addObserver(asObserver());
  }
}

ConfigurationComponent::~ConfigurationComponent() {
  if (ISubject* subject = registrySubject()) {
    subject->removeObserver(asObserver());
  }
}

// Keeps at most one entry per parameter: a second call replaces the function, and null erases the
// entry or does nothing when there is none. entryCount changes only when an entry is added or
// erased.
void ConfigurationComponent::setCallback(IParameter* parameter, Callback callback) {
  std::vector<Entry>& bucket = buckets[size_t(hashParameter(parameter, kBucketCount))];
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if (it->first == parameter) {
      if (callback != nullptr) {
        it->second = callback;
      } else {
        bucket.erase(it);
        --entryCount;
      }
      return;
    }
  }
  if (callback == nullptr) {
    return;
  }
  if (bucket.size() == bucket.capacity()) {
    bucket.reserve(bucket.capacity() + kGrowDelta);
  }
  bucket.emplace_back(parameter, callback);
  ++entryCount;
}

ConfigurationComponent::Callback ConfigurationComponent::findCallback(IParameter* parameter) const {
  const std::vector<Entry>& bucket = buckets[size_t(hashParameter(parameter, kBucketCount))];
  for (const Entry& entry : bucket) {
    if (entry.first == parameter) {
      return entry.second;
    }
  }
  return nullptr;
}

bool ConfigurationComponent::paramChanged(IParameter* parameter) {
  if (parameter == nullptr) {
    return false;
  }
  const char* name = parameter->getName().str();
  // Splitting at the last dot lets a section contain dots itself: "A.B.C" gives section "A.B" and
  // key "C".
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) {
    return false;
  }
  MutableCString section;
  section.append(name, int(dot - name));
  MutableCString key;
  key.append(dot + 1);
  Registry* registry = Registry::instance();
  if (registry != nullptr) {
    // Our own write must not come back to us as a registry change.
    registry->removeObserver(asObserver());
    registry->setValue(section.str(), key.str(), parameter->getValue());
    registry->addObserver(asObserver());
  }
  // Runs after the write, and also when there is no registry.
  if (Callback callback = findCallback(parameter)) {
    callback();
  }
  return true;
}

void ConfigurationComponent::notify(ISubject* subject, IMessage* message) {
  if (subject == nullptr || subject != registrySubject() || message == nullptr ||
      std::strcmp(message->getID(), Ids::changed.str()) != 0) {
    return;
  }
  const MutableCString section = argumentText(*message, 0);
  const MutableCString key = argumentText(*message, 1);
  if (section.isEmpty() || key.isEmpty()) {
    return;
  }
  MutableCString name;
  name.append(section.str()).append(".").append(key.str());
  IParameter* parameter = findParameter(name);
  if (parameter == nullptr) {
    return;
  }
  Variant value;
  // The message is used only for section and key, so the value is fetched here. The instance needs
  // no null check: the subject matched registrySubject(), which is null without one.
  if (Registry::instance()->getValue(value, section.str(), key.str())) {
    parameter->setValue(value, false);
  }
}

}  // namespace QEL
