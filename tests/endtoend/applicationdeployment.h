// The deployment folder the application runs over inside a test or
// benchmark process, and the application's removal afterwards: the terms to
// accept, a settings folder, the device families' folder linked in and any
// plug-ins linked into "Plugins"; the headless presenter accepts the terms.
#pragma once

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/components/rootcomponent.h"
#include "application/gbxapplication.h"
#include "devicelist/gbxdevicelist.h"
#include "foundation/settings/settings.h"
#include "foundation/storage/attributes.h"
#include "qel/presenter.h"
#include "qel/system.h"
#include "qel/systemservice.h"
#include "updater/simplefirmwareupdater.h"

namespace EndToEnd {

// What the deployment holds besides the terms and the settings.
struct DeploymentPlugIns {
  std::filesystem::path hwaccess = std::filesystem::path(TEST_DEPLOYMENT) / "hwaccess";
  std::vector<std::filesystem::path> plugIns;  // files, linked into "Plugins"
};

inline void prepareApplicationDeployment(const std::filesystem::path& deployment,
                                         const DeploymentPlugIns& plugIns = {}) {
  std::filesystem::create_directories(deployment / "license");
  std::ofstream(deployment / "license/EULA.txt") << "Use it kindly.";
  std::filesystem::create_directories(deployment / "settings");
  std::filesystem::create_directory_symlink(plugIns.hwaccess, deployment / "hwaccess");
  if (!plugIns.plugIns.empty()) std::filesystem::create_directories(deployment / "Plugins");
  for (const std::filesystem::path& plugIn : plugIns.plugIns) {
    std::filesystem::create_symlink(plugIn, deployment / "Plugins" / plugIn.filename());
  }
  QELSetSystemFolder(QEL::SystemFolder::kDeployment, deployment.c_str());
  QELSetSystemFolder(QEL::SystemFolder::kAppSettings, (deployment / "settings").c_str());
  QELGetHeadlessPresenter()->clear();
  QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kDialog, "EULADialog", 1);
  QEL::Settings::instance()->getAttributes(QEL::String("EULA"))->removeAll();
}

// Shuts the application down when it started, takes it and the children it
// left under the root away, and forgets the deployment's folders.
inline void takeDownApplication(Gearbay::GBXApplication* application, bool started) {
  if (started) application->shutdown();
  QEL::RootComponent& root = QEL::RootComponent::instance();
  root.removeChild(application);
  application->release();
  for (QEL::Component* child : {static_cast<QEL::Component*>(Gearbay::SimpleFirmwareUpdater::existing()),
                                static_cast<QEL::Component*>(Gearbay::GBXDeviceList::existing())}) {
    if (child != nullptr && root.removeChild(child)) child->release();
  }
  QELSetSystemFolder(QEL::SystemFolder::kDeployment, nullptr);
  QELSetSystemFolder(QEL::SystemFolder::kAppSettings, nullptr);
  QELGetHeadlessPresenter()->clear();
}

}  // namespace EndToEnd
