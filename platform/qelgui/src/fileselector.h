// The file selector, shown through the presenter.
#pragma once

#include <string>

#include "qel/dialogs.h"
#include "qel/refcountedobject.h"

namespace QEL {

// Holds what a caller sets before run and the single path a successful run leaves behind, which
// getChosenFile gives for index 0 alone. Instances come from create, since the constructor and
// destructor are private.
class FileSelector final : public RefCountedObject<IFileSelector> {
 public:
  static FileSelector* create() { return new FileSelector(); }

  void addFileType(const FileTypeRecord& type) override;
  void setFileName(const IStringObject* name) override;
  bool run(int mode, const IStringObject* title, int reserved1, int reserved2) override;
  bool getChosenFile(IUrlBase& url, int index) const override;

 private:
  FileSelector() = default;
  ~FileSelector() override = default;

  std::string extensions_;
  std::string fileName_;
  std::string chosen_;
};

}  // namespace QEL
