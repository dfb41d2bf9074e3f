// The file-type registry: types by kind, extension, MIME type and location.
#include <gtest/gtest.h>

#include <string>

#include "filesystemfakes.h"
#include "qel/filetypes.h"

namespace {

using QEL::FileTypeRecord;
using QEL::IUrlBase;
using testfakes::Held;
using testfakes::PathUrl;
using testfakes::text;
using testfakes::url;

std::string describe(const FileTypeRecord* type) {
  if (type == nullptr) {
    return "<none>";
  }
  return std::string(type->description) + "|" + type->extension + "|" + type->mimeType;
}

QEL::IFileTypeRegistry& registry() { return *QELGetFileTypeRegistry(); }

// Kinds without a type, here 0, 4 and -1, answer null and don't fall back to some default such as
// text.
TEST(FileTypes, KindsThatTheFrameworkAsksFor) {
  const struct {
    int kind;
    const char* expected;
  } cases[] = {
      {QEL::FileTypeKind::kText, "Text File|txt|text/plain"},
      {QEL::FileTypeKind::kXml, "XML File|xml|text/xml"},
      {QEL::FileTypeKind::kHtml, "HTML File|html|text/html"},
      {QEL::FileTypeKind::kJson, "JSON File|json|application/json"},
      {0, "<none>"},
      {4, "<none>"},
      {-1, "<none>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(registry().getFileTypeOfKind(c.kind)), c.expected) << c.kind;
  }
}

// Extensions are given without their dot, so ".xml" finds nothing where "xml" does. Empty text and
// a null string object are both answered with null.
TEST(FileTypes, ExtensionsAndMimeTypesCompareIgnoringCase) {
  const struct {
    const char* extension;
    const char* expected;
  } extensions[] = {
      {"xml", "XML File|xml|text/xml"},
      {"JSON", "JSON File|json|application/json"},
      {"Png", "PNG Image|png|image/png"},
      {"wav", "<none>"},
      {".xml", "<none>"},
      {"", "<none>"},
  };
  for (const auto& c : extensions) {
    EXPECT_EQ(describe(registry().getFileTypeOfExtension(text(c.extension).get())), c.expected) << c.extension;
  }
  EXPECT_EQ(registry().getFileTypeOfExtension(nullptr), nullptr);

  EXPECT_EQ(describe(registry().getFileTypeOfMimeType(text("image/png").get())), "PNG Image|png|image/png");
  EXPECT_EQ(describe(registry().getFileTypeOfMimeType(text("TEXT/HTML").get())), "HTML File|html|text/html");
  EXPECT_EQ(registry().getFileTypeOfMimeType(text("image/gif").get()), nullptr);
  EXPECT_EQ(registry().getFileTypeOfMimeType(text("").get()), nullptr);
  EXPECT_EQ(registry().getFileTypeOfMimeType(nullptr), nullptr);
}

// Only the part after the last dot of the last name counts: archive.tar.json is JSON, and the dot
// in docs.xml/README belongs to a folder, so README has no type. A Url marked as a folder has none
// even when its name ends in .png, while one that isn't native is still typed by its name.
TEST(FileTypes, UrlTypeComesFromTheExtensionOfItsLastName) {
  PathUrl::Options resource;
  resource.native = false;
  struct Case {
    Held<PathUrl> location;
    const char* expected;
  };
  Case cases[] = {
      {url("/home/u/Settings.XML"), "XML File|xml|text/xml"},
      {url("/home/u/archive.tar.json"), "JSON File|json|application/json"},
      {Held<PathUrl>(PathUrl::create("skins/default/ui.png", IUrlBase::kFile, resource)), "PNG Image|png|image/png"},
      {url("/home/u/README"), "<none>"},
      {url("/home/u/docs.xml/README"), "<none>"},
      {url("/home/u/photos.png", IUrlBase::kFolder), "<none>"},
      {url(""), "<none>"},
  };
  for (Case& c : cases) {
    EXPECT_EQ(describe(registry().getFileTypeOfUrl(*c.location)), c.expected) << c.location->path();
  }
}

}  // namespace
