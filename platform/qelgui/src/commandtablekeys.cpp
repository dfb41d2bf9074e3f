#include "commandtable.h"

namespace QEL {

tresult CommandTable::loadCommands(const IUrlBase&, int) { return kResultFailed; }
tresult CommandTable::loadCommandsFromStream(IByteStream&, const char*, int) { return kResultFailed; }
bool CommandTable::saveKeyMapping(const IUrlBase&) { return false; }
IStringObject* CommandTable::createSchemeName(int) { return nullptr; }
const FileTypeRecord* CommandTable::getKeyMappingFileType() const { return nullptr; }
tresult CommandTable::addKey(const char*, const char*, const KeyEvent&) { return kResultFailed; }
tresult CommandTable::removeKeys(const char*, const char*) { return kResultFalse; }
int CommandTable::countKeys(const char*, const char*) const { return 0; }
bool CommandTable::getKey(KeyEvent&, const char*, const char*, int) const { return false; }
bool CommandTable::findKey(const KeyEvent&, const char**, const char**) const { return false; }
bool CommandTable::interpretKey(const KeyEvent&) { return false; }

}  // namespace QEL
