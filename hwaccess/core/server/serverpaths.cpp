/*
 * Converts between components and slash-separated paths: one direction climbs parents and reverses
 * the names, the other walks the names one step at a time.
 */
#include "core/server/serverpaths.h"

#include "core/server/deviceservercomponent.h"

CoreComponentPath serverComponentPath(const CoreComponent& component) {
  const CoreComponent* chain[256];
  int count = 0;
  // The climb stops after 256 components, so a deeper one loses its outermost names.
  for (const CoreComponent* node = &component; node && count < 256; node = node->parent()) {
    // The server's own name is not part of the paths of its tree.
    if (const_cast<CoreComponent*>(node)->queryInterface(kServerRootCode)) break;
    chain[count++] = node;
  }
  CoreComponentPath path;
  while (count-- > 0) {
    std::string_view name = chain[count]->name();
    if (name.empty()) continue;
    if (!path.empty()) path.append("/");
    path.append(name);
  }
  return path;
}

// An empty path yields the starting component. "../A//B" goes to the parent, finds A, skips the
// empty name and finds B below A.
CoreComponent* resolveComponentPath(CoreComponent& from, std::string_view path) {
  CoreComponent* current = &from;
  if (!path.empty() && path.front() == '/') {
    while (current->parent()) current = current->parent();
  }
  while (!path.empty()) {
    std::size_t end = path.find('/');
    std::string_view name = path.substr(0, end);
    path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
    if (name.empty()) continue;
    if (name == "..") {
      // At the top this gives null, which the check below turns into a failed lookup.
      current = current->parent();
    } else {
      CoreName32 wanted(name);
      // A name longer than any component's cannot match one.
      current = name.size() > CoreName32::kMaxLength ? nullptr : current->findChild(wanted.c_str());
    }
    if (!current) return nullptr;
  }
  return current;
}
