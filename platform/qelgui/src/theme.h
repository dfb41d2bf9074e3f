// One loaded theme: its document's images, styles and forms by name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qel/refcountedobject.h"
#include "qel/theme.h"
#include "xmldocument.h"

namespace QEL {

class VisualStyle;
class IUrlBase;
class IPackage;

class Theme final : public RefCountedObject<ITheme> {
 public:
  // Where a theme's document came from: a folder (images are files in it)
  // or a package (images are inline).
  struct Source {
    std::unique_ptr<XmlElement> document;
    std::string folder;           // POSIX path; empty for a package
    IUrlBase* location = nullptr;  // a model for Urls of the folder's files (the theme takes its reference)
    // A zip theme package whose files the images are read from instead of
    // the folder (the theme takes its reference).
    IPackage* package = nullptr;
  };

  // Null unless every source is a <Theme> document. Earlier sources win
  // where names meet. strings may be null.
  static Theme* create(std::vector<Source> sources, IStringTable* strings, const std::string& id);

  const char* getName() const override { return name_.c_str(); }
  IImage* getImage(const char* name) override;
  IVisualStyle* getStyle(const char* name) override;
  IView* createView(const char* formName, IUnknown* controller, IUnknown* data) override;
  int countForms() const override { return static_cast<int>(formOrder_.size()); }
  const char* getFormName(int index) const override;

  // A title of the document, translated and with its text variables replaced.
  std::string localizeTitle(const std::string& english) const;

 private:
  struct ImageEntry {
    const XmlElement* element;
    size_t source;
    IImage* image = nullptr;  // read on first use
    bool tried = false;
  };

  Theme() = default;
  ~Theme() override;

  IImage* readImage(const ImageEntry& entry) const;

  std::vector<Source> sources_;
  IStringTable* strings_ = nullptr;
  std::string name_;
  std::string id_;
  std::map<std::string, ImageEntry> images_;
  std::map<std::string, VisualStyle*> styles_;
  std::map<std::string, const XmlElement*> forms_;
  std::vector<std::string> formOrder_;
};

}  // namespace QEL
