#include "foundation/urls/url.h"

#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/object/storage.h"
#include "foundation/urls/urlencoding.h"
#include "foundation/urls/urltext.h"
#include "foundation/text/variant.h"
#include "qel/filetypes.h"
#include "qel/locale.h"
#include "qel/system.h"
#include "qel/textvalues.h"

namespace QEL {

QEL_DEFINE_CLASS(Url, Object, nullptr);

namespace {
// A plain value: documents from outside may hold one.
[[maybe_unused]] const bool urlIsDocumentValue = (Url::metaClass.markDocumentValue(), true);
}  // namespace

using UrlText::view;

namespace {

constexpr char16_t kSlash = u'/';
constexpr char16_t kBackslash = u'\\';

// Made on the first call, so it is ready even for code that runs while static objects are still
// being built.
const String& fileProtocol() {
  static const String text = String::constant("file");
  return text;
}

// These are the first halves of UTF-16 pairs; the second half must follow in the next unit.
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Takes off one slash at most, so "//x" becomes "/x". The result points into the caller's text,
// which must outlive it.
std::u16string_view withoutLeadingSlash(std::u16string_view text) {
  if (!text.empty() && text.front() == kSlash) {
    text.remove_prefix(1);
  }
  return text;
}

// A null dictionary counts as an empty one. After the counts agree, b can be null only when the
// loop has nothing to do. Entries are compared by position, so "a=1&b=2" and "b=2&a=1" differ.
bool sameEntries(const IStringDictionary* a, const IStringDictionary* b) {
  const int count = a != nullptr ? a->count() : 0;
  if (count != (b != nullptr ? b->count() : 0)) {
    return false;
  }
  for (int index = 0; index < count; ++index) {
    const IStringObject* keyA = a->keyAt(index);
    const IStringObject* valueA = a->valueAt(index);
    if (keyA == nullptr || valueA == nullptr || !keyA->equals(b->keyAt(index)) ||
        !valueA->equals(b->valueAt(index))) {
      return false;
    }
  }
  return true;
}

// In the text form a "?" starts the parameters, so a host or path that holds
// one (Linux names may) writes it as "%3F", and "%" itself as "%25", so
// that the text reads back as the same Url. Reading undoes exactly these
// two and keeps every other "%" as written.
std::u16string escapeSeparators(std::u16string_view text) {
  // The name "a?50%" becomes "a%3F50%25". A name that really holds "%3F" becomes "%253F"; without
  // escaping the "%" it would come back as "?".
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    if (c == u'%') {
      out += u"%25";
    } else if (c == u'?') {
      out += u"%3F";
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string unescapeSeparators(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // Decoded characters are not looked at again, since the index moves past both digits: "%253F"
  // gives "%3F" and not "?". A "%" with fewer than two characters after it is copied as it is.
  for (size_t index = 0; index < text.size(); ++index) {
    if (text[index] == u'%' && index + 2 < text.size()) {
      const char16_t high = text[index + 1];
      const char16_t low = text[index + 2];
      if (high == u'2' && low == u'5') {
        out += u'%';
        index += 2;
        continue;
      }
      if (high == u'3' && (low == u'F' || low == u'f')) {
        out += u'?';
        index += 2;
        continue;
      }
    }
    out += text[index];
  }
  return out;
}

// A function of this copy of the framework, to ask which module runs it.
void moduleAnchor() {}

}  // namespace

Url::Url(const String& text) { setUrl(text, kFile); }

// The stored file type is copied as it is, while the parameters go into a dictionary of the copy's
// own, so changing one Url leaves the other alone.
Url::Url(const Url& other)
    : Object(other),
      IUrl(),
      type(other.type),
      protocol(other.protocol),
      host(other.host),
      path(other.path),
      fileType(other.fileType) {
  copyParametersFrom(other);
}

Url::Url(const IUrl& other) : IUrl() { assign(other); }

Url::~Url() {
  // Gives back the one reference this Url has held since getParameters created the dictionary.
  if (parameters != nullptr) {
    parameters->release();
  }
}

Url& Url::operator=(const Url& other) {
  assign(other);
  return *this;
}

// An empty name is fine: descend leaves the path empty and the result is the root folder of that
// host.
Url Url::memoryLocation(const String& hostName, const String& name) {
  Url url;
  url.protocol = String::constant("memory");
  url.host = hostName;
  url.descend(name, kFolder);
  return url;
}

Url Url::moduleResource(const String& name) {
  Url url;
  url.protocol = String::constant("resource");
  // The address of a function in this module tells the system which module the code was loaded
  // from.
  const ModuleRef module = QELGetModuleIdentifier(reinterpret_cast<const void*>(&moduleAnchor));
  // The host stays empty for the main executable. For another module it holds the module's
  // reference written as a number, so that the text form can still name it.
  if (module != nullptr && module != QELGetMainModuleRef()) {
    url.host.appendFormattedInt(int64_t(reinterpret_cast<uintptr_t>(module)));
  }
  url.descend(name, kFile);
  return url;
}

bool Url::findLocalizedFile(Url& url, const String& /*category*/) {
  // Without a locale provider on this platform a translated file counts
  // only when it lies beside the original.
  const char* language = QELGetLocaleManager()->getLanguage();
  // No language, or English, means that the original is the right file, so there is nothing to
  // search for.
  if (language == nullptr || language[0] == '\0' || std::strcmp(language, "en") == 0) {
    return false;
  }
  String name;
  url.getName(name, true);
  const std::u16string_view full = view(name);
  const size_t dot = full.rfind(u'.');
  // The extension keeps its case, so the candidate names a file that exists.
  const std::u16string_view extension =
      dot == std::u16string_view::npos || dot == 0 ? std::u16string_view() : full.substr(dot);
  // For the language "de", "help.html" becomes "help-de.html". A name without a dot, or with its
  // last dot at the front like ".profile", has no extension here and gets the ending at its end.
  std::u16string localized(full.substr(0, full.size() - extension.size()));
  localized += u'-';
  localized += view(String(language, kEncodingAscii));
  localized += extension;

  Url candidate(url);
  // setName goes through descend, which clears the file type, so the known one is put back before
  // the candidate can replace the original.
  const FileType kept = url.fileType;
  candidate.setName(UrlText::make(localized), kFile);
  candidate.fileType = kept;
  if (!QELGetFileSystem()->fileExists(candidate)) {
    return false;
  }
  // Reached only when the translated file exists; until here url has not been changed.
  url.assign(candidate);
  return true;
}

tresult Url::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IUrl::iid) {
    *obj = static_cast<IUrl*>(this);
    // The caller receives a reference of its own and must release it.
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

void Url::clone(IUrlBase*& out) const {
  // A plain Url, whatever class this is.
  Url* copy = new Url(*this);
  out = copy != nullptr ? static_cast<IUrl*>(copy) : nullptr;
}

// Asks hasParameters first, because getParameters would create a dictionary in a Url that has
// none. When the other has no parameters, ours are emptied but the dictionary object stays, so
// pointers handed out earlier remain usable.
void Url::copyParametersFrom(const IUrl& other) {
  if (other.hasParameters()) {
    IStringDictionary* own = getParameters();
    if (own != nullptr) {
      own->copyFrom(other.getParameters());
    }
  } else if (parameters != nullptr) {
    parameters->removeAll();
  }
}

void Url::assign(const IUrl& other) {
  // Both sides are compared as IUrl pointers, since a Url has several bases whose addresses may
  // differ within one object.
  if (&other == static_cast<IUrl*>(this)) {
    return;
  }
  type = other.getType();
  protocol = other.getProtocol();
  host = other.getHostName();
  path = other.getPath();
  // The stored type as it is, without the lookup that getFileType makes.
  const auto* url = dynamic_cast<const Url*>(&other);
  fileType = url != nullptr ? url->fileType : other.getFileType();
  copyParametersFrom(other);
}

// Case is ignored only for the file protocol, and only where the file system does so itself.
bool Url::ignoresCase() const { return protocol == fileProtocol() && QELGetFileSystem()->hasCaseInsensitiveNames(); }

bool Url::isEqual(const IUrl& other, bool withParameters) const {
  // Taking the rule from this Url is enough: the protocols must match exactly below, so the other
  // side would come to the same answer.
  const bool ignoreCase = ignoresCase();
  if (type != other.getType() || !(protocol == other.getProtocol())) {
    return false;
  }
  std::u16string_view ownHost = view(host);
  std::u16string_view otherHost = view(other.getHostName());
  if (protocol == fileProtocol()) {
    // file://localhost/x names the same file as file:///x.
    if (UrlText::equal(ownHost, u"localhost", ignoreCase)) {
      ownHost = {};
    }
    if (UrlText::equal(otherHost, u"localhost", ignoreCase)) {
      otherHost = {};
    }
  }
  // One leading slash is dropped on both sides, so the paths "x" and "/x" agree.
  if (!UrlText::equal(ownHost, otherHost, ignoreCase) ||
      !UrlText::equal(withoutLeadingSlash(view(path)), withoutLeadingSlash(view(other.getPath())), ignoreCase)) {
    return false;
  }
  if (!withParameters) {
    return true;
  }
  // Passes null for a Url without parameters, so comparing does not create dictionaries.
  return sameEntries(hasParameters() ? parameters : nullptr,
                     other.hasParameters() ? other.getParameters() : nullptr);
}

// Type and parameters do not count, so a Url that has nothing but parameters is empty.
bool Url::isEmpty() const { return protocol.isEmpty() && host.isEmpty() && path.isEmpty(); }

// Trailing slashes go, all of them (a lone "/" stays): one left behind
// would read back from the text form as a different path.
void Url::applyType(int request) {
  std::u16string_view text = view(path);
  std::u16string_view trimmed = text;
  // "a/b///" is trimmed to "a/b" and "///" to "/". An empty path skips the loop.
  while (trimmed.size() > 1 && trimmed.back() == kSlash) {
    trimmed.remove_suffix(1);
  }
  // The untrimmed text decides: "skins/" is a folder with the path "skins", "skins" is a file, and
  // an empty path is a folder because it stands for the top of the host.
  if (request == kDetect) {
    if (!text.empty() && text.back() == kSlash) {
      if (trimmed.size() != text.size()) {
        path = UrlText::make(trimmed);
      }
      type = kFolder;
    } else {
      type = text.empty() ? kFolder : kFile;
    }
    return;
  }
  // An unknown request leaves both type and path alone, even a trailing slash. kKeep passes this
  // check, so its path is trimmed below.
  if (request != kFile && request != kFolder && request != kKeep) {
    return;
  }
  if (request != kKeep) {
    type = request;
  }
  if (trimmed.size() != text.size()) {
    path = UrlText::make(trimmed);
  }
}

void Url::getUrl(String& out, bool withParameters) const {
  std::u16string text(view(protocol));
  text += u"://";
  text += escapeSeparators(view(host));
  text += kSlash;
  text += escapeSeparators(view(path));
  // The final slash lets kDetect recognise a folder when the text is read again. With an empty
  // path the text already ends in the slash after the host and gets no second one.
  if (type == kFolder && text.back() != kSlash) {
    text += kSlash;
  }
  if (withParameters && hasParameters()) {
    const String query = UrlEncoding().encodeParameters(*parameters);
    if (!query.isEmpty()) {
      text += u'?';
      text += view(query);
    }
  }
  out = UrlText::make(text);
}

void Url::setUrl(const String& text, int typeRequest) {
  // Held so that a text that is one of this Url's own members survives the changes below.
  const String source(text);
  std::u16string_view rest = view(source);
  fileType.clear();
  if (rest.empty()) {
    protocol.clear();
    host.clear();
    path.clear();
    applyType(typeRequest);
    return;
  }
  // The query is cut off first, so that a "://" or "/" inside it is not taken for a separator.
  // Parameters are touched only when there is a "?"; otherwise those already held stay.
  const size_t question = rest.find(u'?');
  if (question != std::u16string_view::npos) {
    setParameterString(UrlText::make(rest.substr(question + 1)));
    rest = rest.substr(0, question);
  }
  const size_t separator = rest.find(u"://");
  if (separator != std::u16string_view::npos) {
    protocol = UrlText::make(rest.substr(0, separator));
    rest.remove_prefix(separator + 3);
  } else {
    protocol.clear();
  }
  // Escapes are undone after the text has been split, so a "%3F" in a name becomes part of the
  // name and cannot start the parameters.
  const size_t slash = rest.find(kSlash);
  if (slash == std::u16string_view::npos) {
    host = UrlText::make(unescapeSeparators(rest));
    path.clear();
  } else {
    host = UrlText::make(unescapeSeparators(rest.substr(0, slash)));
    path = UrlText::make(unescapeSeparators(rest.substr(slash + 1)));
  }
  applyType(typeRequest);
}

void Url::setPath(const String& text, int typeRequest) {
  // Copied before the path is cleared, since text may be this Url's own path. With the path empty,
  // descend adds no slash in front.
  const String source(text);
  path.clear();
  descend(source, typeRequest);
}

void Url::getPathName(String& out) const {
  const std::u16string_view text = view(path);
  const size_t slash = text.rfind(kSlash);
  out = slash == std::u16string_view::npos ? String() : UrlText::make(text.substr(0, slash));
}

void Url::getName(String& out, bool withExtension) const {
  std::u16string_view name = view(path);
  const size_t slash = name.rfind(kSlash);
  if (slash != std::u16string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // Cuts at the last dot, so "archive.tar.gz" gives "archive.tar" and ".profile" gives an empty
  // name.
  if (!withExtension) {
    const size_t dot = name.rfind(u'.');
    if (dot != std::u16string_view::npos) {
      name = name.substr(0, dot);
    }
  }
  out = UrlText::make(name);
}

void Url::setName(const String& name, int typeRequest) {
  const String source(name);
  const std::u16string_view text = view(path);
  const size_t slash = text.rfind(kSlash);
  // Keeps what lies before the last slash and lets descend join the new name to it. A path without
  // a slash is replaced as a whole.
  path = slash == std::u16string_view::npos ? String() : UrlText::make(text.substr(0, slash));
  descend(source, typeRequest);
}

bool Url::getExtension(String& out) const {
  String name;
  getName(name, true);
  const std::u16string_view text = view(name);
  const size_t dot = text.rfind(u'.');
  // Lower case, since types compare their extensions ignoring case anyway.
  out = dot == std::u16string_view::npos ? String() : UrlText::make(UrlText::lowerCase(text.substr(dot + 1)));
  // False both for a name without a dot and for one that ends in a dot, as either leaves out
  // empty.
  return !out.isEmpty();
}

void Url::setExtension(const String& extension, bool replace) {
  const String source(extension);
  std::u16string text(view(path));
  std::u16string suffix(u".");
  suffix += view(source);
  if (replace) {
    const size_t slash = text.rfind(kSlash);
    const size_t dot = text.rfind(u'.');
    // The dot must come after the last slash, or "dir.d/a" would be cut inside its folder name.
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) {
      text.resize(dot);
    }
  } else if (UrlText::endsWith(text, suffix, true)) {
    return;
  }
  if (!source.isEmpty()) {
    text += suffix;
  }
  path = UrlText::make(text);
  fileType.clear();
}

const FileType& Url::getFileType() const {
  // A folder gets the stored type without a lookup, and so does a Url whose type has an extension
  // or a MIME type. Otherwise the answer is looked up and stored although the method is const. The
  // reference points at the member, so a later path change alters what the caller sees.
  if (type == kFolder || !fileType.extension.isEmpty() || !fileType.mimeType.isEmpty()) {
    return fileType;
  }
  if (const FileTypeRecord* found = QELGetFileTypeRegistry()->getFileTypeOfUrl(*this)) {
    fileType = FileType(*found);
    return fileType;
  }
  String extension;
  // A Url whose path has no extension may still carry a readable file name in its parameters, so
  // the extension is taken from there, in the case it is written in.
  if (!getExtension(extension) && hasParameters()) {
    const IStringObject* shown = parameters->valueFor(String::constant("DisplayName").object());
    if (shown != nullptr) {
      const String displayName(const_cast<IStringObject*>(shown));
      const std::u16string_view text = view(displayName);
      const size_t dot = text.rfind(u'.');
      extension = dot == std::u16string_view::npos ? String() : UrlText::make(text.substr(dot + 1));
    }
  }
  // If this is empty too, nothing marks the type as known and the next call searches again.
  fileType.extension = extension;
  return fileType;
}

void Url::setFileType(const FileType& newType, bool replace) {
  // Copied first: newType may be this Url's own file type, which setExtension clears.
  const FileType kept(newType);
  setExtension(kept.extension, replace);
  // Stored after setExtension, which clears the file type when it changes the path.
  fileType = kept;
  type = kFile;
}

bool Url::isRootPath() const {
  const std::u16string_view text = view(path);
  // The roots are "", "/", "C:" and "C:/", told apart by length. Any character is accepted before
  // the colon.
  switch (text.size()) {
    case 0:
      return true;
    case 1:
      return text[0] == kSlash;
    case 2:
      return text[1] == u':';
    case 3:
      return text[1] == u':' && text[2] == kSlash;
    default:
      return false;
  }
}

bool Url::isNativePath() const { return protocol == fileProtocol(); }

bool Url::toNativePath(char16_t* buffer, int size) const {
  if (buffer == nullptr || size <= 0) {
    return false;
  }
  std::u16string text = UrlText::replaced(view(path), kSlash, kBackslash);
  // A host is written only for the file protocol, where it is a server: "srv" with "share/x" gives
  // "\\srv\share\x".
  if (!host.isEmpty() && isNativePath()) {
    std::u16string server(u"\\\\");
    server += view(host);
    server += kBackslash;
    text.insert(0, server);
  }
  size_t count = std::min(text.size(), size_t(size - 1));
  // A cut between the two halves of a character would leave half of it.
  if (count > 0 && count < text.size() && isHighSurrogate(text[count - 1])) {
    --count;
  }
  std::memcpy(buffer, text.data(), count * sizeof(char16_t));
  buffer[count] = 0;
  // Tells whether there is a path, not whether all of it fitted.
  return !path.isEmpty();
}

bool Url::fromNativePath(const char16_t* text, int typeRequest) {
  String native;
  native.assign(text);
  return setNativePath(native, typeRequest);
}

bool Url::toPosixPath(char* buffer, int size) const {
  if (buffer == nullptr || size <= 0) {
    return false;
  }
  // Terminated before the checks that follow, so a caller that gets false finds an empty string.
  buffer[0] = '\0';
  const std::u16string_view text = view(path);
  // A zero would end the C string early and make it name a different file.
  if (text.find(char16_t(0)) != std::u16string_view::npos) {
    return false;
  }
  int at = 0;
  // An empty path counts as relative, so front() is reached only when there is a character to
  // read.
  if (isAbsolute() && text.front() != kSlash) {
    if (size < 2) {
      return !text.empty();
    }
    buffer[at++] = '/';
    buffer[at] = '\0';
  }
  // The slash has used one byte, so the path gets one byte less than the buffer holds.
  path.object()->writeBytes(kEncodingUtf8, buffer + at, size - at, 0);
  return !text.empty();
}

// Follows the same rules as toPosixPath: false for an empty text or one holding a zero, with the
// buffer left as an empty string.
bool Url::writeUtf8(const String& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    return false;
  }
  buffer[0] = '\0';
  if (view(text).find(char16_t(0)) != std::u16string_view::npos) {
    return false;
  }
  text.object()->writeBytes(kEncodingUtf8, buffer, size, 0);
  return !text.isEmpty();
}

bool Url::fromPosixPath(const char* utf8, int typeRequest) {
  const char* text = utf8 != nullptr ? utf8 : "";
  // Takes off one slash, which toPosixPath adds again. Backslashes are left alone, since they are
  // ordinary characters in a POSIX name, and "?" and "%" become part of the path without being
  // interpreted.
  if (text[0] == '/') {
    ++text;
  }
  protocol = fileProtocol();
  host.clear();
  path.assign(text, kEncodingUtf8);
  fileType.clear();
  applyType(typeRequest);
  return true;
}

void Url::toDisplayString(String& out, int mode) const {
  out = String::takeOver(QELGetFileManager()->createDisplayString(*this, mode));
}

bool Url::setNativePath(const String& text, int typeRequest) {
  const String source(text);
  const std::u16string_view native = view(source);
  if (native.empty()) {
    protocol.clear();
    host.clear();
    path.clear();
    fileType.clear();
    applyType(typeRequest);
    return true;
  }
  if (UrlText::startsWith(native, u"\\\\?\\", false) || UrlText::startsWith(native, u"\\\\.\\", false)) {
    std::u16string url(u"file:///");
    url += UrlText::replaced(native.substr(4), kBackslash, kSlash);
    setUrl(UrlText::make(url), typeRequest);
    return true;
  }
  if (UrlText::startsWith(native, u"\\\\", false)) {
    // \\server\share\x becomes file://server/share/x: the server is the host.
    std::u16string url(u"file:");
    url += UrlText::replaced(native, kBackslash, kSlash);
    setUrl(UrlText::make(url), typeRequest);
    return true;
  }
  // Set directly and not through setUrl, so a "?" or "%25" in the name stays part of the path.
  protocol = fileProtocol();
  host.clear();
  path = UrlText::make(UrlText::replaced(withoutLeadingSlash(native), kBackslash, kSlash));
  fileType.clear();
  applyType(typeRequest);
  return true;
}

bool Url::isRelative() const {
  const std::u16string_view text = view(path);
  // An empty path is relative. ".a" is not, because the dot must be a whole segment, and neither
  // is "a/..", because only the start counts.
  return text.empty() || text == u"." || text == u".." || UrlText::startsWith(text, u"./", false) ||
         UrlText::startsWith(text, u"../", false);
}

bool Url::makeAbsolute(const IUrl& base) {
  // Kept because ascend turns the Url into a folder on the way; descend then gives the final name
  // its own type again.
  const int ownType = type;
  const String basePath(base.getPath());
  protocol = base.getProtocol();
  host = base.getHostName();
  fileType.clear();
  if (path.isEmpty()) {
    path = basePath;
    applyType(kFolder);
    return true;
  }
  // The segments point into this copy, as path itself is rewritten during the walk. From "home/u",
  // "../v/a.txt" passes through "home" and "home/v". A ".." at the top makes ascend return false,
  // which is ignored.
  const String relative(path);
  path = basePath;
  UrlText::forEachSegment(view(relative), [&](std::u16string_view segment, bool) {
    if (segment == u"..") {
      ascend();
    } else if (!segment.empty() && segment != u".") {
      descend(UrlText::make(segment), ownType);
    }
  });
  return true;
}

bool Url::makeRelative(const IUrl& base) {
  if (!(protocol == base.getProtocol()) || !(host == base.getHostName())) {
    return false;
  }
  const String basePath(base.getPath());
  std::u16string prefix(view(basePath));
  // The slash keeps "home/user" from matching the base "home/u". An empty base path stays empty
  // and matches any path.
  if (!prefix.empty() && prefix != u"/") {
    prefix += kSlash;
  }
  std::u16string_view text = view(path);
  if (prefix.empty() || UrlText::startsWith(text, prefix, ignoresCase())) {
    text = withoutLeadingSlash(text.substr(prefix.size()));
    std::u16string relative;
    if (!text.empty()) {
      relative = u"./";
      relative += text;
    }
    path = UrlText::make(relative);
    // A relative Url has no host; makeAbsolute takes it from the base again. On failure neither
    // path nor host has been changed.
    host.clear();
    return true;
  }
  if (path == basePath) {
    path = String::constant(".");
    host.clear();
    return true;
  }
  return false;
}

bool Url::ascend() {
  const std::u16string_view text = view(path);
  const size_t slash = text.rfind(kSlash);
  if (slash == std::u16string_view::npos) {
    // Without a slash, "a" gives way to the empty path, but "" and a drive such as "C:" have
    // nothing above them.
    if (text.empty() || isRootPath()) {
      return false;
    }
    path.clear();
  } else {
    path = UrlText::make(text.substr(0, slash));
  }
  type = kFolder;
  fileType.clear();
  return true;
}

bool Url::descend(const String& name, int typeRequest) {
  const String source(name);
  const std::u16string_view segment = view(source);
  std::u16string text(view(path));
  // A slash goes in only when neither side has one. An empty name also adds one, so with kDetect
  // "a" becomes a folder, and applyType trims the slash again.
  if (!text.empty() && text.back() != kSlash && (segment.empty() || segment.front() != kSlash)) {
    text += kSlash;
  }
  text += segment;
  path = UrlText::make(text);
  fileType.clear();
  applyType(typeRequest);
  return true;
}

void Url::normalize(int flags) {
  const std::u16string_view text = view(path);
  // Flag 1 turns the resolving on. A path such as "a/b/.." holds neither "../" nor "./" and is
  // left as it is.
  if ((flags & 1) == 0 || (text.find(u"../") == std::u16string_view::npos && text.find(u"./") == std::u16string_view::npos)) {
    return;
  }
  // The path is walked again from the top on a separate Url: "a/b/../c/./d.txt" goes a, a/b, a,
  // a/c, a/c/d.txt. Inner segments are folders and the last one gets this Url's type.
  Url walk;
  walk.protocol = protocol;
  walk.host = host;
  const String original(path);
  UrlText::forEachSegment(view(original), [&](std::u16string_view segment, bool last) {
    if (segment == u"..") {
      walk.ascend();
    } else if (!segment.empty() && segment != u".") {
      walk.descend(UrlText::make(segment), last ? type : kFolder);
    }
  });
  // Only the path and type change: the parameters stay with this Url.
  path = walk.path;
  type = walk.type;
  fileType.clear();
}

void Url::getParameterString(String& out) const {
  out = hasParameters() ? UrlEncoding().encodeParameters(*parameters) : String();
}

IStringDictionary* Url::getParameters() const {
  // Creates the dictionary even though the method is const, and keeps ownership, so callers do not
  // release the pointer. Use hasParameters first where a mere question should not create one.
  if (parameters == nullptr) {
    parameters = QELCreateStringDictionary();
  }
  return parameters;
}

void Url::setParameterString(const String& text) {
  if (IStringDictionary* own = getParameters()) {
    UrlEncoding().decodeQuery(*own, text);
  }
}

bool Url::hasParameters() const { return parameters != nullptr && parameters->count() > 0; }

bool Url::contains(const IUrl& child) const {
  if (!(protocol == child.getProtocol())) {
    return false;
  }
  if (!(host == child.getHostName())) {
    // With a different host, only a Url with neither host nor path contains the child: it stands
    // for the whole protocol.
    return host.isEmpty() && path.isEmpty();
  }
  if (path.isEmpty()) {
    return true;
  }
  std::u16string prefix(view(path));
  // With the slash, "home/u" contains neither "home/user" nor itself. The path is not empty here,
  // so back() has a character to read.
  if (prefix.back() != kSlash) {
    prefix += kSlash;
  }
  return UrlText::startsWith(view(child.getPath()), prefix, ignoresCase());
}

bool Url::equals(const Object& other) const {
  if (other.canCast(metaClass)) {
    // Parameters count here, so two Urls with the same path and different queries are not equal.
    return isEqual(static_cast<const Url&>(other), true);
  }
  return Object::equals(other);
}

bool Url::load(const Storage& storage) {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  Variant stored;
  // Stays at kDetect when no usable number was stored, so the text's ending decides. The range is
  // checked before the value is narrowed to int.
  int typeRequest = kDetect;
  if (attributes->getAttribute(stored, "type") && stored.valueType() == VariantRecord::kInt &&
      stored.intValue >= INT_MIN && stored.intValue <= INT_MAX) {
    typeRequest = int(stored.intValue);
  }
  String text;
  // Cleared so that a missing "url" does not leave the number of the type to be read as the text.
  stored.clear();
  attributes->getAttribute(stored, "url");
  stored.toText(text);
  setUrl(text, typeRequest);
  if (hasParameters()) {
    // Access grants of sandboxed systems; this system keeps none, and the
    // grant must not travel on with the Url.
    const String key = String::constant("SecurityAccessData");
    const IStringObject* grant = parameters->valueFor(key.object());
    if (grant != nullptr && !grant->isEmpty()) {
      parameters->remove(key.object());
    }
  }
  return true;
}

bool Url::save(const Storage& storage) const {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  Variant stored;
  stored.setInt(type);
  // The result is held back so that the text is still written when storing the type fails; save
  // succeeds only if both were stored.
  const bool typeSaved = attributes->setAttribute("type", stored, 0);
  String text;
  getUrl(text, true);
  stored.setString(text);
  return attributes->setAttribute("url", stored, 0) && typeSaved;
}

String removeTrailingSlashes(const String& text) {
  std::u16string_view trimmed = view(text);
  // Goes down to an empty text, so "///" becomes "", unlike applyType, which keeps one slash.
  while (!trimmed.empty() && trimmed.back() == kSlash) {
    trimmed.remove_suffix(1);
  }
  return UrlText::make(trimmed);
}

}  // namespace QEL
