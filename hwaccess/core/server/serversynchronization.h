// The synchronisation documents of a device server: what a client is told of
// a component's parameters and children, and what a client's own
// "Synchronize" may change.
#pragma once

#include <cstdint>
#include <vector>

class CoreAttributes;
class CoreComponent;
class CoreDocumentHandler;
class CoreListParameter;
struct CoreEncodedMessageBody;

// Writes components' content into a document and collects the shared entry
// tables their lists use, written once at the end.
class ServerContentWriter {
 public:
  // Entries of each kind a component contributes at most; the rest is left out.
  static constexpr int32_t kMaxEntriesPerKind = 192;

  explicit ServerContentWriter(CoreDocumentHandler& out) : out_(out) {}

  // "classId", "values", "strings", "ranges", "states" and "children", each
  // only when there is something in it.
  void writeContent(const CoreComponent& component);
  // "shared", when any content used a shared table.
  void writeShared();

 private:
  struct SharedTable {
    const void* storage;
    int32_t count;
    const CoreListParameter* list;  // reads the entries
  };
  int32_t sharedIndex(const CoreListParameter& list);

  CoreDocumentHandler& out_;
  std::vector<SharedTable> tables_;
};

// Builds a synchronisation body in the server's format: "Synchronize" with the
// component's content, or "SynchronizePart" with "part" = partPath when one
// is given. False when the document could not be made.
bool encodeSynchronization(CoreEncodedMessageBody& body, uint32_t bodyCode, const CoreComponent& component,
                           const char* partPath);

// Applies a client's "Synchronize" (its "values" and "children") to a
// component. A member whose type does not suit its parameter is dropped
// with a log line and the parameter keeps its value.
void applySynchronization(CoreComponent& component, const CoreAttributes& message);
