// Static reflection rows that describe a class's script methods and properties.
#pragma once

#include <cstdint>

namespace QEL {

class MetaClass;

// One script method; a table ends at a row whose name is null.
struct MethodRow {
  const char* name;
  const char* arguments;   // e.g. "index: int"; null or "" for none
  const char* returnType;  // "int", "variant", "bool", "string", a class name, or null
};

// One script property; a table ends at a row whose name is null.
struct PropertyRow {
  const char* name;
  int32_t typeCode;
  const char* typeName;
  const MetaClass* classRecord;
};

// Property type codes.
namespace PropertyType {
constexpr int32_t kUntyped = 0;
constexpr int32_t kObject = 2;
constexpr int32_t kAny = 5;
constexpr int32_t kInt = 0x101;
constexpr int32_t kString = 0x301;
constexpr int32_t kBool = 0x401;
constexpr int32_t kReadOnly = 0x10000;
}  // namespace PropertyType

}  // namespace QEL
