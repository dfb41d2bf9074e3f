// A deployment folder for the application run inside a test process: the
// terms to accept, a settings folder, and the test plug-ins' folder linked in.
// The headless presenter accepts the terms; the test family starts empty.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/settings/settings.h"
#include "foundation/storage/attributes.h"
#include "qel/presenter.h"
#include "qel/system.h"
#include "testfamily/testfamilycontrol.h"

namespace EndToEnd {

inline void prepareInProcessDeployment(const std::filesystem::path& deployment) {
  std::filesystem::create_directories(deployment / "license");
  std::ofstream(deployment / "license/EULA.txt") << "Use it kindly.";
  std::filesystem::create_directories(deployment / "settings");
  std::filesystem::create_directory_symlink(std::string(TEST_DEPLOYMENT) + "/hwaccess", deployment / "hwaccess");
  QELSetSystemFolder(QEL::SystemFolder::kDeployment, deployment.c_str());
  QELSetSystemFolder(QEL::SystemFolder::kAppSettings, (deployment / "settings").c_str());
  QELGetHeadlessPresenter()->clear();
  QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kDialog, "EULADialog", 1);
  QEL::Settings::instance()->getAttributes(QEL::String("EULA"))->removeAll();
  TestFamilyReset();
}

}  // namespace EndToEnd
