/*
 * There is no registry here, so callers get a null pointer.
 */
#ifndef _WIN32
#include "platform/os/registry_store.h"

namespace tunsel::platform::os {

std::unique_ptr<RegistryStore> open_current_user_registry() { return nullptr; }

}  // namespace tunsel::platform::os
#endif
