/*
 * Registers a global GoogleTest environment during static initialisation; GoogleTest deletes it.
 */
#include "common/private_runtime_folder.h"

namespace {

const auto* const runtime_folder = ::testing::AddGlobalTestEnvironment(new PrivateRuntimeFolderEnvironment);

} // namespace
