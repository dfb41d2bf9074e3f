/*
 * Answers debug commands by looking them up in a static table whose rows name a handler method.
 * Several rows share the diagnostics handler, which tells them apart by command name and prints
 * its findings to the debug output. Commands the table does not take go on to the Component base.
 * A check-only request has to return before any handler acts.
 */
#include "app/debug/debugmenucomponent.h"

#include <cstring>

#include "app/debug/memorypoollist.h"
#include "app/debug/scriptingmanager.h"
#include "app/identifiers/applicationidentifiers.h"
#include "foundation/settings/settings.h"
#include "foundation/text/textoutput.h"
#include "foundation/urls/url.h"
#include "qel/filesystem.h"
#include "qel/system.h"
#include "qel/text.h"

namespace QEL {

namespace {

// The names of the rows that lead to diagnostics must match the strings compared there; a mismatch
// would be answered with true and do nothing. The all-null row marks the end for users who get
// only a pointer from getCommandTable.
const CommandTableRow<DebugMenuComponent> kDebugCommands[] = {
    {DebugMenuComponent::kCategory, "Stop Debugging", &DebugMenuComponent::stop, 0, 1, nullptr},
    {DebugMenuComponent::kCategory, "Crash", &DebugMenuComponent::accept, 0, 1, nullptr},
    {DebugMenuComponent::kCategory, "Memory Check", &DebugMenuComponent::diagnostics, 0, 0, nullptr},
    {DebugMenuComponent::kCategory, "Force GC", &DebugMenuComponent::diagnostics, 0, 0, nullptr},
    {DebugMenuComponent::kCategory, "Dump Script Context", &DebugMenuComponent::diagnostics, 0, 0, nullptr},
    {DebugMenuComponent::kCategory, "Dump Memory Pool", &DebugMenuComponent::diagnostics, 0, 0, nullptr},
    {DebugMenuComponent::kCategory, "Dump Memory Files", &DebugMenuComponent::diagnostics, 0, 0, nullptr},
    {DebugMenuComponent::kCategory, "Save Settings", &DebugMenuComponent::saveSettings, 0, 0, nullptr},
    {nullptr, nullptr, nullptr, 0, 0, nullptr},
};

// Just the pointer is stored, so whoever installs a manager must set null before it goes away.
// Diagnostics skips the scripting commands while it is null.
IScriptingManager* installedScripting = nullptr;

bool isName(const CommandMsg& msg, const char* name) { return std::strcmp(msg.nameText(), name) == 0; }

}  // namespace

IScriptingManager* getScriptingManager() { return installedScripting; }
void setScriptingManager(IScriptingManager* manager) { installedScripting = manager; }

QEL_DEFINE_CLASS(DebugMenuComponent, Component, nullptr);

DebugMenuComponent::DebugMenuComponent() : Component(String(AppIds::DebugMenu.str())) {}

const CommandTableRow<DebugMenuComponent>* DebugMenuComponent::getCommandTable() { return kDebugCommands; }

bool DebugMenuComponent::checkCommandCategory(const CommandMsg& msg) {
  return std::strcmp(msg.categoryText(), kCategory) == 0 || Component::checkCommandCategory(msg);
}

bool DebugMenuComponent::interpretCommand(const CommandMsg& msg) {
  if (interpretCommandTable(*this, kDebugCommands, msg)) {
    return true;
  }
  return Component::interpretCommand(msg);
}

bool DebugMenuComponent::stop(const CommandMsg& msg) {
  // Without this test, merely asking whether the command is available would end the process.
  if (msg.isCheckOnly()) {
    return true;
  }
  QELDebugExitProcess(0);
}

bool DebugMenuComponent::accept(const CommandMsg&) { return true; }

bool DebugMenuComponent::saveSettings(const CommandMsg& msg) {
  if (!msg.isCheckOnly()) {
    Settings::signalAutoSave();
  }
  return true;
}

bool DebugMenuComponent::diagnostics(const CommandMsg& msg) {
  if (msg.isCheckOnly()) {
    return true;
  }
  if (isName(msg, "Memory Check")) {
    if (!core_check_heap()) {
      reportFailedHeapCheck();
    }
  } else if (isName(msg, "Force GC")) {
    if (IScriptingManager* scripting = getScriptingManager()) {
      scripting->collectGarbage(1);
    }
  } else if (isName(msg, "Dump Script Context")) {
    if (IScriptingManager* scripting = getScriptingManager()) {
      scripting->dumpContext();
    }
  } else if (isName(msg, "Dump Memory Pool")) {
    MemoryPoolList::instance().printStatistics();
  } else if (isName(msg, "Dump Memory Files")) {
    printMemoryFiles();
  }
  return true;
}

void reportFailedHeapCheck() {
  QELDebugPrintCString("Heap check failed!");
  // The platform breaks only while a debugger is attached: a user's program
  // reports the damage and goes on.
  QELDebugBreakPoint();
}

void printMemoryFiles() {
  QELDebugPrintCString("=== Memory File System ===");
  QELDebugPrintCString("\n");
  IFileSystem* files = QELGetFileSystem();
  const Url everything;
  int entries = 0;
  if (files != nullptr) {
    if (IFileIterator* iterator = files->newIterator(everything, FileIteratorMode::kAll)) {
      // A null URL ends the listing, and the iterator is released only after the last entry has
      // been used.
      while (const IUrlBase* entry = iterator->nextUrl()) {
        FileInfo info;
        files->getFileInfo(info, *entry);
        Url url;
        url.assign(*static_cast<const IUrl*>(entry));
        // The converted strings stay in locals so that the pointers passed to debugPrintf remain
        // valid during the call.
        const MutableCString host = MutableCString::fromString(url.getHostName(), kEncodingUtf8);
        const MutableCString path = MutableCString::fromString(url.getPath(), kEncodingUtf8);
        // Numbering starts at 000, and 1536 bytes print as 1.50 KB.
        debugPrintf("%03d: %s %s %.2lf KB\n", entries, host.str(), path.str(),
                    static_cast<double>(info.fileSize) / 1024.0);
        ++entries;
      }
      iterator->release();
    }
  }
  // The total is asked of the file system for the default Url rather than summed from the entries.
  // Without a file system the summary line is still printed, with 0 entries.
  FileInfo total;
  if (files != nullptr) {
    files->getFileInfo(total, everything);
  }
  debugPrintf("%d entries, %.2lf KB utilized\n", entries, static_cast<double>(total.fileSize) / 1024.0);
}

}  // namespace QEL
