// The product key and the uninstall entry in the registry store.
#include "setup/core/product.h"

#include "platform/registry/registry.h"

#include <cstdio>
#include <cstring>

namespace setup {

namespace reg = platform::registry;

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
    std::snprintf(maker, sizeof maker, "%s", MakerName);
    std::snprintf(product, sizeof product, "%s", ProductName);
}

bool ProductKeyName::ReadValue(const char *name, char *buffer) const
{
    reg::Key key;
    std::string path = std::string("Software\\") + maker + "\\" + product;
    if (reg::OpenKey(reg::Root::LocalMachine, path.c_str(), key) != reg::Status::Ok) {
        return false;
    }
    std::uint32_t size = 260;
    bool ok = reg::QueryString(key, name, buffer, size) == reg::Status::Ok;
    reg::CloseKey(key);
    return ok;
}

bool WriteProductValue(const ProductKeyName &name, const char *value, const char *text)
{
    reg::Key software, maker, product;
    if (reg::OpenKey(reg::Root::LocalMachine, "Software", software) != reg::Status::Ok
        && reg::CreateKey(reg::Root::LocalMachine, "Software", software) != reg::Status::Ok) {
        return false;
    }
    if (reg::CreateKey(software, name.maker, maker) != reg::Status::Ok
        || reg::CreateKey(maker, name.product, product) != reg::Status::Ok) {
        return false;
    }
    return reg::SetString(product, value, text) == reg::Status::Ok;
}

bool WriteUninstallEntry(const char *displayName, const char *command)
{
    reg::Key key;
    if (reg::CreateKey(reg::Root::LocalMachine, UninstallKeyPath().c_str(), key)
        != reg::Status::Ok) {
        return false;
    }
    return reg::SetString(key, "DisplayName", displayName) == reg::Status::Ok
        && reg::SetString(key, "UninstallString", command) == reg::Status::Ok;
}

} // namespace setup
