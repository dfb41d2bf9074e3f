// DamagedCopy: keeps a document that could not be read beside it, before a
// save puts a new one in its place, so that the user can still recover what
// it held.
#pragma once

namespace QEL {

class IUrl;

namespace DamagedCopy {

// Copies the file's bytes to "<name> (damaged).<extension>" in its folder
// (" 2", " 3" ... before the extension when that name is taken). Answers
// the copy's location (one reference), or null when no whole copy could be
// made; nothing is left behind then.
IUrl* keepBeside(const IUrl& file);

}  // namespace DamagedCopy
}  // namespace QEL
