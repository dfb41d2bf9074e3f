// The operations that this build carries code for. Each takes its
// destinations, sources and constants in the order of its name, then the
// element count; a count below 1 or a null array does nothing.
#pragma once

namespace DSP::RedeveVoz::VectorOperations {

template <class T>
void set(T* destination, T value, int count) {
  if (destination == nullptr) {
    return;
  }
  for (int i = 0; i < count; ++i) {
    destination[i] = value;
  }
}

template <class Destination, class Source>
void copy(Destination* destination, const Source* source, int count) {
  if (destination == nullptr || source == nullptr) {
    return;
  }
  for (int i = 0; i < count; ++i) {
    destination[i] = static_cast<Destination>(source[i]);
  }
}

template <class T, class Operation>
void inplace(T* destination, const T* source, int count) {
  if (destination == nullptr || source == nullptr) {
    return;
  }
  for (int i = 0; i < count; ++i) {
    destination[i] = Operation()(destination[i], source[i]);
  }
}

template <class T, class Operation>
void combine(T* destination, const T* source1, const T* source2, int count) {
  if (destination == nullptr || source1 == nullptr || source2 == nullptr) {
    return;
  }
  for (int i = 0; i < count; ++i) {
    destination[i] = Operation()(source1[i], source2[i]);
  }
}

}  // namespace DSP::RedeveVoz::VectorOperations
