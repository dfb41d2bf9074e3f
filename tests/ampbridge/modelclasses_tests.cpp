// The plug-in's device models beside the application's table of model
// classes: the two sides are built apart and meet only through class ids.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "application/applicationclasses.h"
#include "families/models/devicemodelregistry.h"

namespace {

// The application finds a class description only for the class ids it
// registers; a model that reports any other id would be described by none.
TEST(DeviceModelRegistry, ClassIdsAreTheApplicationsModelClasses) {
  using Gearbay::ApplicationClasses::kModelClasses;
  const DeviceModelRegistry& registry = DeviceModelRegistry::instance();
  std::set<std::pair<std::string, std::string>> plugin, application;
  for (int32_t i = 0; i < registry.count(); ++i) plugin.emplace(registry.at(i)->classId.c_str(), registry.at(i)->name.c_str());
  for (const auto& model : kModelClasses) application.emplace(model.classId, model.name);
  EXPECT_EQ(plugin, application);
  EXPECT_EQ(plugin.size(), size_t(registry.count())) << "every model has a class of its own";
}

}  // namespace
