// The product key and the uninstall entry in the registry store.
#include "setup/core/product.h"

#include "platform/registry/registry.h"

#include <cstdio>
#include <cstring>

namespace setup {

namespace registry = platform::registry;

// Builds the product's registry paths and stores text values under the local-machine root.
// ReadValue opens the product key by one joined path, while WriteProductValue walks the same
// levels one by one, creating them as needed, so what one writes the other finds. The uninstall
// entry has a key of its own. Registry failures come back as a plain false.
std::string ProductKeyPath()
{
    return std::string("Software\\") + MakerName + "\\" + ProductName;
}

std::string UninstallKeyPath()
{
    return std::string(UninstallRoot) + "\\" + ProductName;
}

ProductKeyName::ProductKeyName()
{
    // A name longer than the field is cut to 259 characters and still terminated.
    std::snprintf(maker, sizeof maker, "%s", MakerName);
    std::snprintf(product, sizeof product, "%s", ProductName);
}

bool ProductKeyName::ReadValue(const char *name, char *buffer) const
{
    registry::Key key;
    std::string path = std::string("Software\\") + maker + "\\" + product;
    if (registry::OpenKey(registry::Root::LocalMachine, path.c_str(), key)
        != registry::Status::Ok) {
        return false;
    }
    std::uint32_t size = 260;
    // The result is kept so that the key is closed whether or not the value was read.
    bool ok = registry::QueryString(key, name, buffer, size) == registry::Status::Ok;
    registry::CloseKey(key);
    return ok;
}

bool WriteProductValue(const ProductKeyName &name, const char *value, const char *text)
{
    registry::Key software, maker, product;
    // Software is created only when it cannot be opened.
    if (registry::OpenKey(registry::Root::LocalMachine, "Software", software)
            != registry::Status::Ok
        && registry::CreateKey(registry::Root::LocalMachine, "Software", software)
            != registry::Status::Ok) {
        return false;
    }
    // The order matters: the product key is created inside the maker key, whose handle comes from
    // the first call.
    if (registry::CreateKey(software, name.maker, maker) != registry::Status::Ok
        || registry::CreateKey(maker, name.product, product) != registry::Status::Ok) {
        return false;
    }
    return registry::SetString(product, value, text) == registry::Status::Ok;
}

bool WriteUninstallEntry(const char *displayName, const char *command)
{
    registry::Key key;
    if (registry::CreateKey(registry::Root::LocalMachine, UninstallKeyPath().c_str(), key)
        != registry::Status::Ok) {
        return false;
    }
    // If the first value fails the second is not tried; if the second fails, the display name is
    // already stored.
    return registry::SetString(key, "DisplayName", displayName) == registry::Status::Ok
        && registry::SetString(key, "UninstallString", command) == registry::Status::Ok;
}

} // namespace setup
