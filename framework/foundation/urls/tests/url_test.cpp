// Url: parsing, the path conventions, native and POSIX paths, comparison and
// relative locations.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "foundation/urls/url.h"
#include "qel/textvalues.h"
#include "foundation/tests/urltesting.h"

namespace QEL {
namespace {

using UrlTesting::CaseInsensitiveNames;
using UrlTesting::posixPath;
using UrlTesting::textOf;
using UrlTesting::urlText;
using UrlTesting::utf8;

// A Url's type is kFile or kFolder. kDetect and kKeep are requests to the setters: kDetect reads
// the type off the end of the path, where a trailing "/" or an empty path means a folder, and
// kKeep leaves the type as it was.
constexpr int kFile = IUrlBase::kFile;
constexpr int kFolder = IUrlBase::kFolder;
constexpr int kDetect = IUrlBase::kDetect;
constexpr int kKeep = IUrlBase::kKeep;

struct Parts {
  std::string protocol;
  std::string host;
  std::string path;
  int type;
};

Parts partsOf(const Url& url) {
  return Parts{textOf(url.getProtocol()), textOf(url.getHostName()), textOf(url.getPath()), url.getType()};
}

// Compares the four parts one by one with EXPECT, so a failing case reports each part that differs
// and the loop in the calling test still goes on to its next case.
void expectParts(const Url& url, const Parts& expected, const std::string& context) {
  const Parts actual = partsOf(url);
  EXPECT_EQ(actual.protocol, expected.protocol) << context;
  EXPECT_EQ(actual.host, expected.host) << context;
  EXPECT_EQ(actual.path, expected.path) << context;
  EXPECT_EQ(actual.type, expected.type) << context;
}

// The Url is fresh on each call, so parsing with kKeep shows the type a new Url starts with, which
// the cases below expect to be kFile.
Url parsed(const char* text, int type = kFile) {
  Url url;
  url.setUrl(utf8(text), type);
  return url;
}

// Goes through setNativePath, so backslashes, drive letters and server names are understood here,
// which parsed() does not do.
Url native(const char* text, int type = kFile) {
  Url url;
  url.setNativePath(utf8(text), type);
  return url;
}

// ---------------------------------------------------------------------------
// Parsing and the URL text

TEST(UrlParsing, SplitsProtocolHostAndPathAndGivesTheTextBack) {
  const struct {
    const char* text;
    int request;
    Parts expected;
    const char* textBack;
  } cases[] = {
      {"file:///C:/Music/a.wav", kFile, {"file", "", "C:/Music/a.wav", kFile}, "file:///C:/Music/a.wav"},
      {"resource://mod/skins/", kDetect, {"resource", "mod", "skins", kFolder}, "resource://mod/skins/"},
      {"resource:///commands.xml", kFile, {"resource", "", "commands.xml", kFile}, "resource:///commands.xml"},
      {"foo/bar", kFile, {"", "foo", "bar", kFile}, "://foo/bar"},
      {"host-only", kDetect, {"", "host-only", "", kFolder}, "://host-only/"},
      {"file:///", kDetect, {"file", "", "", kFolder}, "file:///"},
      {"x://h//", kDetect, {"x", "h", "/", kFolder}, "x://h//"},
      {"package://id/a/b", kDetect, {"package", "id", "a/b", kFile}, "package://id/a/b"},
      {"memory://h/dir/", kFile, {"memory", "h", "dir", kFile}, "memory://h/dir"},
      {"memory://h/dir/", kKeep, {"memory", "h", "dir", kFile}, "memory://h/dir"},
      {"a://b://c", kFile, {"a", "b:", "/c", kFile}, "a://b://c"},
      {"", kDetect, {"", "", "", kFolder}, ":///"},
      // A request outside 1, 2, 0 and -1 leaves type and path as they are.
      {"memory://h/dir/", 7, {"memory", "h", "dir/", kFile}, "memory://h/dir/"},
  };
  for (const auto& c : cases) {
    const Url url = parsed(c.text, c.request);
    expectParts(url, c.expected, c.text);
    EXPECT_EQ(urlText(url), c.textBack) << c.text;
  }
}

// The constructor passes kFile to setUrl, so the slash at the end is trimmed and does not make a
// folder. A caller that wants the type detected has to call setUrl with kDetect.
TEST(UrlParsing, TheStringConstructorAlwaysMakesAFile) {
  const Url url(utf8("file:///home/u/"));
  EXPECT_EQ(url.getType(), kFile);
  EXPECT_EQ(textOf(url.getPath()), "home/u");
}

// The setters overwrite the very members these texts come from, so they must hold their own String
// of the text first. "a/b.txt" has no protocol and therefore parses to the host "a" and the path
// "b.txt"; that host, read as a native path, then becomes the path "a" of a file Url.
TEST(UrlParsing, ATextThatIsTheUrlsOwnMemberParsesAsItWas) {
  Url url = parsed("file:///a/b.txt");
  url.setUrl(url.getPath(), kFile);
  expectParts(url, {"", "a", "b.txt", kFile}, "own path");
  url.setNativePath(url.getHostName(), kFile);
  expectParts(url, {"file", "", "a", kFile}, "own host");
}

TEST(UrlParsing, AnyTextParsesWithoutHarm) {
  // Url texts come from settings files and command lines; none may crash.
  const char* texts[] = {"://", "?", "???", "%", "%%%", "?=&;", "a?b?c", "://?", "////", "\\\\", "\\\\?\\",
                         "\\\\.\\", "file://", "C:", ":", "..", "../..", "./", "a/./../../b", "x=%ZZ&%"};
  for (const char* text : texts) {
    Url url;
    // The same Url goes through all five requests, so each round starts from what normalize and
    // ascend left behind. The 42 stands for a request that applyType ignores.
    for (int request : {kDetect, kFile, kFolder, kKeep, 42}) {
      url.setUrl(utf8(text), request);
      url.setNativePath(utf8(text), request);
      url.normalize(1);
      url.ascend();
      String out;
      url.getUrl(out, true);
      url.getName(out, false);
      url.getExtension(out);
      // Eight units are too few for some of these texts, so the cutting code runs as well as the
      // plain copy.
      char posix[8];
      url.toPosixPath(posix, int(sizeof posix));
      char16_t wide[8];
      url.toNativePath(wide, 8);
    }
  }
  // The fixed seed gives the same texts on each run, so a failure can be repeated. The loop has no
  // expectations: it passes when nothing crashes, which makes it most useful in a build with
  // memory checks.
  std::mt19937 random(12345);
  // Holds the separators and escape characters the parser looks for, a high surrogate without its
  // partner, and a zero. The array size counts the written zero and the literal's own terminator,
  // so a zero is drawn twice as often as the others.
  const char16_t alphabet[] = u"/\\?:.%&;=+ aZ09~\u00e4\u20ac\xd83d\0";
  for (int round = 0; round < 2000; ++round) {
    std::u16string text;
    const int length = int(random() % 24);
    for (int i = 0; i < length; ++i) {
      text += alphabet[random() % (sizeof alphabet / sizeof alphabet[0])];
    }
    String source;
    // The length is passed along, because the text may hold zero characters that would otherwise
    // end it early.
    source.assign(text.data(), int(text.size()));
    Url url;
    // Gives requests from -1 to 3, so the four known ones and one unknown one all occur.
    url.setUrl(source, int(random() % 5) - 1);
    Url other;
    other.setNativePath(source, kDetect);
    url.makeRelative(other);
    url.makeAbsolute(other);
    url.normalize(1);
    url.setExtension(source, random() % 2 == 0);
    String out;
    url.getUrl(out, true);
    // Reads back the text that getUrl just made, so escaped and encoded output goes through the
    // parser as well.
    Url again;
    again.setUrl(out, kDetect);
    char posix[64];
    url.toPosixPath(posix, int(sizeof posix));
    char16_t wide[64];
    url.toNativePath(wide, 64);
  }
}

// ---------------------------------------------------------------------------
// Native and POSIX paths

TEST(UrlNativePaths, WindowsFormsBecomeFileUrls) {
  // Each row goes in as a Windows path and comes back out. The "\\?\" and "\\.\" prefixes are
  // dropped for good, while a server name moves into the host and returns as "\\server\". The
  // leading "/" of "/home/u/a b.txt" is not stored, so the native form comes back without it.
  const struct {
    const char* path;
    Parts expected;
    const char* nativeBack;
  } cases[] = {
      {"\\\\server\\share\\x.txt", {"file", "server", "share/x.txt", kFile}, "\\\\server\\share\\x.txt"},
      {"\\\\?\\C:\\x", {"file", "", "C:/x", kFile}, "C:\\x"},
      {"\\\\.\\C:\\dev", {"file", "", "C:/dev", kFile}, "C:\\dev"},
      {"C:\\x\\y", {"file", "", "C:/x/y", kFile}, "C:\\x\\y"},
      {"/home/u/a b.txt", {"file", "", "home/u/a b.txt", kFile}, "home\\u\\a b.txt"},
      {"C:\\Music\\", {"file", "", "C:/Music", kFile}, "C:\\Music"},
  };
  for (const auto& c : cases) {
    const Url url = native(c.path);
    expectParts(url, c.expected, c.path);
    char16_t buffer[64];
    EXPECT_TRUE(url.toNativePath(buffer, 64)) << c.path;
    EXPECT_EQ(textOf(String().assign(buffer)), c.nativeBack) << c.path;
  }
  // The same text as in the last row, but with kDetect: the trailing backslash becomes "/", marks
  // a folder and is then trimmed, so the path is equal and just the type differs.
  const Url detected = native("C:\\Music\\", kDetect);
  EXPECT_EQ(detected.getType(), kFolder);
  EXPECT_EQ(textOf(detected.getPath()), "C:/Music");

  // Starts from a filled Url, so that the check below shows the protocol and path being cleared
  // rather than never set.
  Url empty = native("/x");
  EXPECT_TRUE(empty.setNativePath(String(), kDetect));
  expectParts(empty, {"", "", "", kFolder}, "empty");
  // Filled with "?" so that the terminator is seen to be written even though the call returns
  // false for an empty path.
  char16_t buffer[4] = {u'?', u'?', u'?', u'?'};
  EXPECT_FALSE(empty.toNativePath(buffer, 4));
  EXPECT_EQ(buffer[0], 0);
}

TEST(UrlNativePaths, NativePathIsCutToTheBufferWithoutSplittingACharacter) {
  Url url;
  url.setNativePath(utf8("C:\\ab\xf0\x9f\x8e\xb8"), kFile);  // a character outside the BMP: two units
  char16_t buffer[8];
  EXPECT_TRUE(url.toNativePath(buffer, 6));  // room for five units: "C:\ab" and half the pair
  EXPECT_EQ(std::u16string(buffer), u"C:\\ab");
  // The whole text is seven units, five for "C:\ab" and two for the last character, so together
  // with the terminator it fills the eight exactly.
  EXPECT_TRUE(url.toNativePath(buffer, 8));
  EXPECT_EQ(std::u16string(buffer), u"C:\\ab\U0001F3B8");
  EXPECT_FALSE(url.toNativePath(nullptr, 8));
  EXPECT_FALSE(url.toNativePath(buffer, 0));
}

// The path is stored without its leading "/", and toPosixPath puts it back for an absolute path. A
// folder's trailing "/" is not put back: "/srv/data/" returns as "/srv/data", and the type alone
// remembers that it is a folder.
TEST(UrlNativePaths, PosixPathsRoundTripInUtf8) {
  Url url;
  EXPECT_TRUE(url.fromPosixPath("/home/u/Größe €.txt", kFile));
  expectParts(url, {"file", "", "home/u/Größe €.txt", kFile}, "posix");
  EXPECT_EQ(posixPath(url), "/home/u/Größe €.txt");
  EXPECT_TRUE(url.fromPosixPath("/srv/data/", kDetect));
  expectParts(url, {"file", "", "srv/data", kFolder}, "folder");
  EXPECT_EQ(posixPath(url), "/srv/data");
  // A relative path gets no "/" in front.
  url.setUrl(utf8("file:///./rel/x"), kFile);
  EXPECT_EQ(posixPath(url), "./rel/x");
  // Null is read as an empty path. Unlike an empty native path, it still leaves the protocol
  // "file", so the result is the root folder and not an empty Url.
  EXPECT_TRUE(url.fromPosixPath(nullptr, kDetect));
  expectParts(url, {"file", "", "", kFolder}, "null");
  // The old content must be gone after the call, since a caller may read the buffer without
  // looking at the result.
  char buffer[8] = "junk";
  EXPECT_FALSE(url.toPosixPath(buffer, 8));
  EXPECT_STREQ(buffer, "");
}

TEST(UrlNativePaths, PosixPathIsCutWithoutSplittingACharacter) {
  Url url;
  url.fromPosixPath("/a\xc3\xa4", kFile);  // "/aä": ä takes two bytes
  char buffer[8];
  // The slash is written first, which leaves writeBytes three bytes for "a", "ä" and the
  // terminator. That is one too few, so "ä" has to go as a whole. The call still returns true: the
  // result says that there is a path, not that it fitted.
  EXPECT_TRUE(url.toPosixPath(buffer, 4));  // room for three bytes: "/a" and half of ä
  EXPECT_STREQ(buffer, "/a");
  EXPECT_FALSE(url.toPosixPath(nullptr, 8));
}

TEST(UrlNativePaths, ProtocolAndHostAreHandedOutAsUtf8Texts) {
  // The file system tells resources, memory files and packages apart by them.
  struct Case {
    const char* url;
    const char* protocol;
    const char* host;
  };
  const Case cases[] = {
      {"package://6F1C-pack/pictures/a.png", "package", "6F1C-pack"},
      {"resource:///commands.xml", "resource", ""},
      {"memory://cach\xc3\xa9/x", "memory", "cach\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const Url url = parsed(c.url);
    char buffer[32] = "junk";
    EXPECT_EQ(url.getProtocolText(buffer, int(sizeof buffer)), true);
    EXPECT_STREQ(buffer, c.protocol);
    EXPECT_EQ(url.getHostText(buffer, int(sizeof buffer)), c.host[0] != '\0');
    EXPECT_STREQ(buffer, c.host);
  }
  // Room for three characters and the terminator. As with the paths, a text that was cut still
  // counts as success.
  char small[4];
  EXPECT_TRUE(parsed("package://abcdef/x").getHostText(small, int(sizeof small)));
  EXPECT_STREQ(small, "abc") << "cut to fit";
  EXPECT_FALSE(parsed("package://abcdef/x").getHostText(nullptr, 4));
}

TEST(UrlNativePaths, APathHoldingAZeroCharacterHasNoPosixForm) {
  // Read as a C string it would name another file: "secret.txt" instead of the whole name.
  Url url;
  // The array is written out so that its size is known: taking one off drops the terminator and
  // keeps the zero in the middle, which a call that measures the text by itself would stop at.
  const char16_t withZero[] = u"home/secret.txt\0.settings";
  String path;
  path.assign(withZero, int(sizeof withZero / sizeof withZero[0]) - 1);
  url.setNativePath(path, kFile);
  char buffer[64] = "junk";
  EXPECT_FALSE(url.toPosixPath(buffer, 64));
  EXPECT_STREQ(buffer, "");
  EXPECT_FALSE(QELGetFileSystem()->fileExists(url));
}

// The protocol is compared exactly, so "FILE" is not the file protocol even though it differs in
// case alone. A null native path gives an empty Url without a protocol, as an empty one does.
TEST(UrlNativePaths, NativeMeansTheFileProtocol) {
  EXPECT_TRUE(native("/x").isNativePath());
  EXPECT_FALSE(parsed("resource:///x").isNativePath());
  EXPECT_FALSE(parsed("FILE:///x").isNativePath());
  Url fromWide;
  EXPECT_TRUE(fromWide.fromNativePath(u"D:\\Presets\\lead.json", kFile));
  EXPECT_EQ(textOf(fromWide.getPath()), "D:/Presets/lead.json");
  EXPECT_TRUE(fromWide.fromNativePath(nullptr, kDetect));
  EXPECT_TRUE(fromWide.isEmpty());
}

// ---------------------------------------------------------------------------
// Path operations

TEST(UrlPaths, DescendAndAscendKeepThePathConventions) {
  // A "/" is put between path and name when neither brings one, so "a" with "/b" and "a" with "b"
  // both give "a/b", and an empty path gets none in front. Adding an empty name gives "a/" for a
  // moment, which applyType trims back to "a".
  const struct {
    const char* path;
    const char* name;
    int request;
    const char* expected;
    int type;
  } descents[] = {
      {"a", "b", kFile, "a/b", kFile},
      {"", "b", kFile, "b", kFile},
      {"a", "/b", kFile, "a/b", kFile},
      {"/", "b", kFile, "/b", kFile},
      {"a", "b/", kDetect, "a/b", kFolder},
      {"a", "", kFolder, "a", kFolder},
      {"a", "b/c", kKeep, "a/b/c", kFile},
  };
  for (const auto& c : descents) {
    Url url = parsed("file:///x");
    // kKeep leaves the type at kFile, which is what the last row, itself a kKeep request, expects
    // to find afterwards.
    url.setPath(utf8(c.path), kKeep);
    ASSERT_EQ(textOf(url.getPath()), c.path);
    EXPECT_TRUE(url.descend(utf8(c.name), c.request));
    EXPECT_EQ(textOf(url.getPath()), c.expected) << c.path << " + " << c.name;
    EXPECT_EQ(url.getType(), c.type) << c.path << " + " << c.name;
  }

  // Going up cuts at the last "/". Without one, a plain name gives way to the empty path, while
  // "C:" and "" are roots and stay. "/" is a root too, yet it holds a slash to cut at, so it
  // becomes "" and reports true.
  const struct {
    const char* path;
    bool result;
    const char* expected;
  } ascents[] = {
      {"a/b/c.txt", true, "a/b"}, {"a", true, ""},      {"C:/x", true, "C:"}, {"C:", false, "C:"},
      {"", false, ""},            {"/", true, ""},      {"/a", true, ""},
  };
  for (const auto& c : ascents) {
    Url url = parsed("file:///x");
    url.setPath(utf8(c.path), kFile);
    EXPECT_EQ(url.ascend(), c.result) << c.path;
    EXPECT_EQ(textOf(url.getPath()), c.expected) << c.path;
    // Success makes the Url a folder. On failure the type is left alone, so it is still the kFile
    // that setPath gave it.
    EXPECT_EQ(url.getType(), c.result ? kFolder : kFile) << c.path;
  }
}

// Name, stem and extension look at the last segment alone, so the dot in "a.b/c" does not count.
// The last dot decides: "archive.tar.gz" has the stem "archive.tar", and ".profile" has an empty
// stem and the extension "profile". Extensions come back in lower case.
TEST(UrlPaths, NamesPathNamesAndExtensions) {
  const struct {
    const char* path;
    const char* name;
    const char* stem;
    const char* pathName;
    const char* extension;
  } cases[] = {
      {"Music/a.WAV", "a.WAV", "a", "Music", "wav"},
      {"Music/archive.tar.gz", "archive.tar.gz", "archive.tar", "Music", "gz"},
      {"README", "README", "README", "", ""},
      {"home/.profile", ".profile", "", "home", "profile"},
      {"a.b/c", "c", "c", "a.b", ""},
      {"dir/", "", "", "dir", ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    Url url = parsed("file:///x");
    url.setPath(utf8(c.path), 7);  // an invalid request keeps even a trailing "/"
    // Reused by all the getters, so one that finds nothing must clear it rather than leave the
    // previous answer.
    String out;
    url.getName(out, true);
    EXPECT_EQ(textOf(out), c.name) << c.path;
    url.getName(out, false);
    EXPECT_EQ(textOf(out), c.stem) << c.path;
    url.getPathName(out);
    EXPECT_EQ(textOf(out), c.pathName) << c.path;
    EXPECT_EQ(url.getExtension(out), c.extension[0] != '\0') << c.path;
    EXPECT_EQ(textOf(out), c.extension) << c.path;
  }
}

// The first call keeps the file type, so the text ends without a slash. The second starts from a
// path without a folder, which leaves nothing in front of the new name, and its kFolder adds the
// "/" to the text.
TEST(UrlPaths, SetNameReplacesTheLastSegment) {
  Url url = parsed("file:///Settings/App.settings");
  url.setName(utf8("tempfile"), kKeep);
  EXPECT_EQ(urlText(url), "file:///Settings/tempfile");
  url.setPath(utf8("single"), kFile);
  url.setName(utf8("other"), kFolder);
  EXPECT_EQ(urlText(url), "file:///other/");
}

TEST(UrlPaths, SetExtensionReplacesOrAppends) {
  // Replacing cuts at the last dot of the last segment: "a.tar.gz" keeps ".tar", and "dir.d/a" has
  // nothing to cut and just gains ".txt". An empty extension with replace removes the old one
  // together with its dot.
  const struct {
    const char* path;
    const char* extension;
    bool replace;
    const char* expected;
  } cases[] = {
      {"a.wav", "WAV", false, "a.wav"},  // present already, ignoring case
      {"a.wav", "WAV", true, "a.WAV"},
      {"a.wav", "aiff", false, "a.wav.aiff"},
      {"a.wav", "", true, "a"},
      {"dir.d/a", "txt", true, "dir.d/a.txt"},
      {"noext", "txt", true, "noext.txt"},
      {"", "settings", true, ".settings"},
      {"a.tar.gz", "zip", true, "a.tar.zip"},
  };
  for (const auto& c : cases) {
    Url url = parsed("file:///x");
    url.setPath(utf8(c.path), kFile);
    url.setExtension(utf8(c.extension), c.replace);
    EXPECT_EQ(textOf(url.getPath()), c.expected) << c.path << " " << c.extension;
  }
}

// The checks look at the path text alone, so no protocol is set. An empty path is both root and
// relative. Relative means starting with "." or ".." as a whole segment, so ".a" and "a/.." are
// absolute.
TEST(UrlPaths, RootsAndRelativePaths) {
  const struct {
    const char* path;
    bool root;
    bool relative;
  } cases[] = {
      {"", true, true},          {"/", true, false},       {"C:", true, false},     {"C:/", true, false},
      {"C:/x", false, false},    {"ab", false, false},     {".", false, true},      {"..", false, true},
      {"./a", false, true},      {"../a", false, true},    {".a", false, false},    {"a/..", false, false},
  };
  for (const auto& c : cases) {
    Url url;
    // The unknown request stops applyType from trimming "C:/" to "C:", which would leave the
    // three-character root untested.
    url.setPath(utf8(c.path), 7);
    EXPECT_EQ(url.isRootPath(), c.root) << c.path;
    EXPECT_EQ(url.isRelative(), c.relative) << c.path;
    EXPECT_EQ(url.isAbsolute(), !c.relative) << c.path;
  }
}

// Here "///" becomes empty, while a Url that is given such a path keeps a single "/".
TEST(UrlPaths, RemoveTrailingSlashesRemovesThemAll) {
  EXPECT_EQ(textOf(removeTrailingSlashes(utf8("a/b///"))), "a/b");
  EXPECT_EQ(textOf(removeTrailingSlashes(utf8("///"))), "");
  EXPECT_EQ(textOf(removeTrailingSlashes(utf8("a/b"))), "a/b");
}

// ---------------------------------------------------------------------------
// Comparison

TEST(UrlEquality, CaseCountsUnlessTheFileSystemIgnoresIt) {
  // The two differ in the host "localhost", which a file Url treats as no host, and in the case of
  // the drive letter, so the case alone decides the result.
  const Url a = parsed("file://localhost/C:/x");
  const Url b = parsed("file:///c:/x");
  EXPECT_FALSE(a.isEqual(b, false));
  {
    // Makes the file system ignore case until the end of this block, after which the checks are
    // back to exact comparison.
    CaseInsensitiveNames windows;
    EXPECT_TRUE(a.isEqual(b, false));
    EXPECT_TRUE(b.isEqual(a, false));
    EXPECT_TRUE(parsed("file://LOCALHOST/ÄRGER/x").isEqual(parsed("file:///ärger/X"), false));
    // Only file Urls fold case.
    EXPECT_FALSE(parsed("other://localhost/C:/x").isEqual(parsed("other:///c:/x"), false));
    EXPECT_FALSE(parsed("resource:///A").isEqual(parsed("resource:///a"), false));
  }
  EXPECT_TRUE(parsed("other://localhost/x").isEqual(parsed("other://localhost/x"), false));
  EXPECT_FALSE(parsed("other://localhost/x").isEqual(parsed("other:///x"), false));
}

// Each line changes one part of the base and expects that to be enough. The last pair has the
// paths "x" and "/x", which count as equal because one leading slash is taken off before
// comparing.
TEST(UrlEquality, TypeProtocolHostAndPathMustAgree) {
  const Url base = parsed("file://srv/a/b", kFile);
  EXPECT_TRUE(base.isEqual(parsed("file://srv/a/b"), true));
  EXPECT_FALSE(base.isEqual(parsed("file://srv/a/b", kFolder), false));
  EXPECT_FALSE(base.isEqual(parsed("FILE://srv/a/b"), false));
  EXPECT_FALSE(base.isEqual(parsed("file://other/a/b"), false));
  EXPECT_FALSE(base.isEqual(parsed("file://srv/a/c"), false));
  // One leading "/" does not count.
  EXPECT_TRUE(parsed("file:///x").isEqual(parsed("file:////x"), false));
}

TEST(UrlEquality, ParametersCountOnlyWhenAskedFor) {
  const Url a = parsed("file:///x?b=2&a=1");
  const Url b = parsed("file:///x?a=1&b=2");
  const Url none = parsed("file:///x");
  EXPECT_TRUE(a.isEqual(b, false));
  EXPECT_FALSE(a.isEqual(b, true)) << "entries compare index by index";
  EXPECT_TRUE(a.isEqual(parsed("file:///x?b=2&a=1"), true));
  EXPECT_FALSE(a.isEqual(none, true));
  // The bare "?" makes the parser create a dictionary without entries, and that must count the
  // same as having none at all.
  EXPECT_TRUE(none.isEqual(parsed("file:///x?"), true));
  EXPECT_FALSE(none.hasParameters()) << "comparing creates no dictionary";
  // equals compares with the parameters, so a and b differ here although isEqual without them
  // calls them equal.
  EXPECT_TRUE(a.equals(b) == false && a.equals(Url(a)));
}

// ---------------------------------------------------------------------------
// Relative and absolute locations

TEST(UrlRelative, MakeAbsoluteWalksTheRelativePathFromTheBase) {
  const Url base = parsed("file://srv/home/u/", kDetect);
  // "../v/a.txt" goes from "home/u" up to "home", then down to "home/v/a.txt". Steps above the top
  // have no effect, so four ".." still end at "a.txt". "." stays at the base path but keeps its
  // own file type, while an empty path means the base folder and gets the "/".
  const struct {
    const char* path;
    int type;
    const char* expected;
  } cases[] = {
      {"./docs/a.txt", kFile, "file://srv/home/u/docs/a.txt"},
      {"../v/a.txt", kFile, "file://srv/home/v/a.txt"},
      {"../../../../a.txt", kFile, "file://srv/a.txt"},
      {".", kFile, "file://srv/home/u"},
      {"", kFile, "file://srv/home/u/"},
      {"./sub", kFolder, "file://srv/home/u/sub/"},
  };
  for (const auto& c : cases) {
    Url url;
    // A protocol that differs from the base's, to show that makeAbsolute takes protocol and host
    // from the base.
    url.setProtocol(utf8("other"));
    url.setPath(utf8(c.path), c.type);
    EXPECT_TRUE(url.makeAbsolute(base));
    EXPECT_EQ(urlText(url), c.expected) << c.path;
  }
}

TEST(UrlRelative, MakeRelativeNeedsTheSameProtocolAndHost) {
  const Url base = parsed("file:///home/u", kFolder);
  // The base path counts with a "/" after it, so "home/user/a.txt" is not below "home/u". A Url
  // equal to the base becomes ".". On failure the path must be untouched, which the last four rows
  // check.
  const struct {
    const char* url;
    bool result;
    const char* expected;
  } cases[] = {
      {"file:///home/u/docs/a.txt", true, "./docs/a.txt"},
      {"file:///home/u", true, "."},
      {"file:///home/user/a.txt", false, "home/user/a.txt"},
      {"file:///Home/U/a.txt", false, "Home/U/a.txt"},
      {"resource:///home/u/a.txt", false, "home/u/a.txt"},
      {"file://srv/home/u/a.txt", false, "home/u/a.txt"},
  };
  for (const auto& c : cases) {
    Url url = parsed(c.url);
    EXPECT_EQ(url.makeRelative(base), c.result) << c.url;
    EXPECT_EQ(textOf(url.getPath()), c.expected) << c.url;
  }
  {
    CaseInsensitiveNames windows;
    Url url = parsed("file:///Home/U/a.txt");
    EXPECT_TRUE(url.makeRelative(base));
    EXPECT_EQ(textOf(url.getPath()), "./a.txt");
  }
  Url url = parsed("file:///a/b");
  // An empty base path is the top, so any path with the same protocol and host lies below it.
  EXPECT_TRUE(url.makeRelative(parsed("file:///", kDetect)));
  EXPECT_EQ(textOf(url.getPath()), "./a/b");
  // Relative and back again.
  Url back = parsed("file:///home/u/docs/a.txt");
  back.makeRelative(base);
  back.makeAbsolute(base);
  EXPECT_EQ(urlText(back), "file:///home/u/docs/a.txt");
}

TEST(UrlRelative, NormalizeResolvesDotsAndKeepsTheParameters) {
  // In the first row "b" is entered and left again and "." is skipped, giving "a/c/d.txt" with the
  // parameters still there. ".." at the top has no effect. A folder stays a folder, so "a/./b/"
  // keeps its final "/".
  const struct {
    const char* url;
    int flags;
    const char* expected;
  } cases[] = {
      {"file:///a/b/../c/./d.txt?k=v", 1, "file:///a/c/d.txt?k=v"},
      {"file:///a/./b/", 1, "file:///a/b/"},
      {"file:///../../a.txt", 1, "file:///a.txt"},
      {"file:///a/b/../c", 0, "file:///a/b/../c"},
      {"file:///a/b/..", 1, "file:///a/b/.."},  // no "../" or "./" inside: left alone
  };
  for (const auto& c : cases) {
    Url url = parsed(c.url, kDetect);
    url.normalize(c.flags);
    EXPECT_EQ(urlText(url), c.expected) << c.url;
  }
}

// A folder does not contain itself, since the child's path must go on after "home/u/". With no
// path, a host contains all of its own paths, and with no host either, the Url contains other
// hosts of its protocol too. The last line uses kKeep, so the container has the file type:
// contains does not look at the type.
TEST(UrlRelative, ContainsLooksBelowTheFolder) {
  const Url folder = parsed("file:///home/u", kFolder);
  EXPECT_TRUE(folder.contains(parsed("file:///home/u/a.txt")));
  EXPECT_TRUE(folder.contains(parsed("file:///home/u/x/y")));
  EXPECT_FALSE(folder.contains(parsed("file:///home/user/a.txt")));
  EXPECT_FALSE(folder.contains(parsed("file:///home/u")));
  EXPECT_FALSE(folder.contains(parsed("resource:///home/u/a.txt")));
  EXPECT_FALSE(folder.contains(parsed("file://srv/home/u/a.txt")));
  EXPECT_FALSE(folder.contains(parsed("file:///HOME/U/a.txt")));
  {
    CaseInsensitiveNames windows;
    EXPECT_TRUE(folder.contains(parsed("file:///HOME/U/a.txt")));
  }
  EXPECT_TRUE(parsed("file:///", kDetect).contains(parsed("file://srv/x")));
  EXPECT_TRUE(parsed("file://srv/", kDetect).contains(parsed("file://srv/x")));
  EXPECT_TRUE(parsed("file:///home/u/", kKeep).contains(parsed("file:///home/u/a")));
}

// ---------------------------------------------------------------------------
// Construction and copies

TEST(UrlCopies, CopiesAreIndependent) {
  Url original = parsed("file:///a/b.txt?x=1");
  Url copy(original);
  copy.descend(utf8("c"), kFile);
  // Empties the copy's dictionary. If the two Urls shared one, the original would lose "x=1" in
  // the next check.
  copy.getParameters()->removeAll();
  EXPECT_EQ(urlText(original), "file:///a/b.txt?x=1");
  EXPECT_EQ(urlText(copy), "file:///a/b.txt/c");

  Url assigned;
  assigned.assign(original);
  EXPECT_EQ(urlText(assigned), "file:///a/b.txt?x=1");
  assigned.assign(parsed("resource:///r"));
  EXPECT_EQ(urlText(assigned), "resource:///r") << "the other's empty parameters replace ours";
  // Assigning a Url to itself must leave all of it in place.
  assigned.assign(assigned);
  EXPECT_EQ(urlText(assigned), "resource:///r");

  // The clone belongs to the caller, who gives it back with release below.
  IUrl* cloned = original.cloneUrl();
  ASSERT_NE(cloned, nullptr);
  EXPECT_TRUE(cloned->isEqual(original, true));
  cloned->setHostName(utf8("h"));
  EXPECT_TRUE(original.getHostName().isEmpty());
  cloned->release();
}

TEST(UrlCopies, LocationConstructors) {
  // Empty host and name give the root of the protocol. Its text already ends in the slash after
  // the host, so being a folder adds no second one.
  const Url memory = Url::memoryLocation(String(), String());
  expectParts(memory, {"memory", "", "", kFolder}, "memory root");
  EXPECT_EQ(urlText(memory), "memory:///");
  const Url folder = Url::memoryLocation(utf8("cache"), utf8("thumbs"));
  EXPECT_EQ(urlText(folder), "memory://cache/thumbs/");
  // The framework here is part of the executable, whose resources have no host.
  const Url resource = Url::moduleResource(utf8("commands.xml"));
  EXPECT_EQ(urlText(resource), "resource:///commands.xml");
  EXPECT_TRUE(resource.isEqual(parsed("resource:///commands.xml"), true));
}

// queryInterface hands out a reference of its own, which the release gives back. The count of one
// afterwards also shows that castObject took none. The clone is a separate object with its own
// count, so both are released at the end.
TEST(UrlCopies, AnswersIUrlAndTheObjectInterfaces) {
  Url* url = new Url(utf8("file:///x"));
  IUrl* asUrl = nullptr;
  ASSERT_EQ(queryInterfaceOf(url->asUnknown(), &asUrl), kResultOk);
  EXPECT_EQ(asUrl, url->asUrl());
  EXPECT_EQ(castObject<Url>(asUrl), url);
  asUrl->release();
  EXPECT_EQ(url->getRetainCount(), 1u);
  Object* clone = url->clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->isClass(Url::metaClass));
  EXPECT_TRUE(clone->equals(*url));
  clone->release();
  url->release();
}

}  // namespace
}  // namespace QEL
