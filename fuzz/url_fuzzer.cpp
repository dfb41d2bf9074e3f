// Url texts and native paths as they come from command lines, settings
// files, script calls and the file system, parsed and printed back. The
// first byte picks the type request, the second the size of the buffers the
// native and POSIX forms are written into; the rest is UTF-8 text, split at
// the first line feed into the Url and a second text (a base Url, a name, an
// extension).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"
#include "foundation/urls/url.h"
#include "foundation/urls/urlencoding.h"
#include "quietdebugoutput.h"

namespace {

constexpr int kTypeRequests[] = {QEL::IUrlBase::kKeep, QEL::IUrlBase::kDetect, QEL::IUrlBase::kFile,
                                 QEL::IUrlBase::kFolder, 5};

QEL::String textOf(const uint8_t* bytes, size_t count) {
  QEL::String text;
  text.assign(reinterpret_cast<const char*>(bytes), QEL::kEncodingUtf8, static_cast<int>(count));
  return text;
}

// Buffers of exactly the size handed over, so a write past it is caught.
void printNative(const QEL::IUrl& url, int size) {
  std::vector<char16_t> wide(static_cast<size_t>(std::max(size, 1)));
  url.toNativePath(wide.data(), size);
  std::vector<char> narrow(static_cast<size_t>(std::max(size, 1)));
  url.toPosixPath(narrow.data(), size);
}

void print(const QEL::IUrl& url, int bufferSize) {
  QEL::String out;
  url.getUrl(out, true);
  url.getUrl(out, false);
  url.getName(out, true);
  url.getName(out, false);
  url.getPathName(out);
  url.getExtension(out);
  url.getParameterString(out);
  printNative(url, bufferSize);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  QuietDebugOutput::install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 64 * 1024) {
    return 0;
  }
  const int type = kTypeRequests[data[0] % 5];
  const int bufferSize = data[1];
  const uint8_t* text = data + 2;
  const size_t textSize = size - 2;
  const uint8_t* lineFeed = std::find(text, text + textSize, uint8_t('\n'));
  const QEL::String first = textOf(text, static_cast<size_t>(lineFeed - text));
  const QEL::String second =
      lineFeed == text + textSize ? QEL::String() : textOf(lineFeed + 1, static_cast<size_t>(text + textSize - lineFeed - 1));

  QEL::Url url;
  url.setUrl(first, type);
  print(url, bufferSize);

  // Printed and parsed again, as settings files store it.
  QEL::String printed;
  url.getUrl(printed, true);
  QEL::Url reparsed;
  reparsed.setUrl(printed, url.getType());
  print(reparsed, bufferSize);
  // What the text form writes must read back as the same Url. A request
  // of no known kind leaves the path as it was, trailing "/" included,
  // which the text form cannot tell from a folder's; it is left out.
  if (type != 5 && !reparsed.isEqual(url, true)) {
    __builtin_trap();
  }

  QEL::Url native;
  native.setNativePath(first, type);
  print(native, bufferSize);
  QEL::Url wide;
  wide.fromNativePath(first.characters(), type);
  QEL::Url posix;
  posix.fromPosixPath(QEL::MutableCString::fromString(first, QEL::kEncodingUtf8).str(), type);
  print(posix, bufferSize);

  QEL::Url base(second);
  QEL::Url relative(url);
  relative.makeRelative(base);
  print(relative, bufferSize);
  QEL::Url absolute(url);
  absolute.makeAbsolute(base);
  absolute.normalize(1);
  print(absolute, bufferSize);
  url.contains(base);

  QEL::Url changed(url);
  changed.setExtension(second, (data[0] & 0x80) != 0);
  changed.descend(second, type);
  changed.setName(second, type);
  changed.setParameterString(second);
  print(changed, bufferSize);
  for (int steps = 0; steps <= changed.getPath().length() && changed.ascend(); ++steps) {
  }

  const QEL::UrlEncoding query(QEL::UrlEncoding::kQueryMode);
  const QEL::UrlEncoding form(QEL::UrlEncoding::kFormMode);
  query.decode(query.encode(first));
  form.decode(form.encode(first));
  query.encode(query.decode(first));
  return 0;
}
