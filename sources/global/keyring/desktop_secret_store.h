#pragma once

#include "global/secret_store.h"

#include <memory>

// The desktop keyring, or a store that always fails with a reason when this
// build has no keyring support.
std::shared_ptr<SecretStore> makeDesktopSecretStore();
