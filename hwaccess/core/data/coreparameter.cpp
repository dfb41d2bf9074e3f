/*
 * Implements the name hash, interface lookup, observer list and integer change handling of
 * parameters. A changed integer is stored before the hook, the owner and the observers hear of it,
 * so they can already read the new value.
 */
#include "core/data/coreparameter.h"

#include <vector>

uint32_t coreParameterNameHash(const char* name) {
  if (!name) return 0;
  uint32_t hash = 5381;
  // "a" gives 5381 * 33 + 97 = 177670. A byte above 0x7F counts as negative, so 0xE9 adds -23; the
  // sum wraps at 32 bits.
  for (const char* c = name; *c; ++c) hash = hash * 33 + uint32_t(int32_t(static_cast<signed char>(*c)));
  return hash;
}

void* CoreParameter::queryInterface(uint32_t code) {
  if (code == coreFourCC("Para")) return this;
  if (code == coreFourCC("CPar") && descriptor_.type == kInteger) return this;
  if (code == coreFourCC("SPar") && descriptor_.type == kString) return this;
  return nullptr;
}

void CoreParameter::removeObserver(CoreParameterObserver* observer) {
  for (int32_t i = 0; i < observers_.count(); ++i)
    if (observers_[i] == observer) {
      observers_.removeAt(i);
      return;
    }
}

void CoreParameter::notifyObservers(int32_t kind) {
  int32_t count = observers_.count();
  if (count == 0) return;
  if (count == 1) {
    observers_[0]->parameterChanged(this, kind);
    return;
  }
  if (count <= 64) {
    CoreParameterObserver* copy[64];
    for (int32_t i = 0; i < count; ++i) copy[i] = observers_[i];
    for (int32_t i = 0; i < count; ++i) copy[i]->parameterChanged(this, kind);
    return;
  }
  std::vector<CoreParameterObserver*> copy(observers_.begin(), observers_.end());
  for (CoreParameterObserver* observer : copy) observer->parameterChanged(this, kind);
}

void CoreParameter::setIntValue(int32_t value) {
  // Stopping on an equal value also ends the loop when an observer sets the same value again.
  if (value == intValue()) return;
  storeIntValue(value);
  intValueChanged();
  if ((flags_ & kNotifyOwner) && owner_) owner_->parameterChanged(this, CoreParameterObserver::kValueChanged);
  notifyObservers(CoreParameterObserver::kValueChanged);
}
