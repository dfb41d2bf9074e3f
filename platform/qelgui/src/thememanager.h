// The process-wide theme manager: the loaded themes, newest current.
#pragma once

#include <vector>

#include "theme.h"

namespace QEL {

class IPackageHandler;

class ThemeManager final : public IThemeManager {
 public:
  // The largest theme document read. The shipped one is below 1 KB; a
  // package with its images inline stays well under this, and a hostile one
  // cannot make the parse take minutes and gigabytes.
  static constexpr int kMaxDocumentBytes = 4 * 1024 * 1024;

  static ThemeManager& instance();

  tresult queryInterface(const UID& requested, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  const FileTypeRecord* getThemeFileType() const override;
  tresult loadTheme(ITheme** theme, const IUrlBase& location, const char* id, IStringTable* strings,
                    ModuleRef module) override;
  tresult loadThemeFromMemory(ITheme** theme, const void* data, int size, const char* id, IStringTable* strings,
                              ModuleRef module) override;
  ITheme* getCurrentTheme() override { return loaded_.empty() ? nullptr : loaded_.back(); }
  tresult unloadTheme(ITheme* theme) override;
  void setSecondLocation(const IUrlBase* location) override;

 private:
  ThemeManager() = default;
  ~ThemeManager() = default;

  // The document of a folder or package; document null when it cannot be read.
  static Theme::Source readSource(const IUrlBase& location);
  static Theme::Source readPackageSource(IPackageHandler& packages, const IUrlBase& location);
  tresult finish(ITheme** out, Theme::Source source, const char* id, IStringTable* strings);

  std::vector<Theme*> loaded_;
  IUrlBase* second_ = nullptr;
};

}  // namespace QEL
