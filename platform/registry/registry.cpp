// The registry's calls over the store of its file, with the few values the
// system itself would answer (the DirectX version) built in.
#include "platform/registry/registry.h"

#include "platform/registry/store.h"

#include <algorithm>
#include <cstring>

namespace platform::registry {

namespace {

using namespace detail;

// What a Windows machine with DirectX 7 answers without any file entry: keys
// that always exist (their parents with them), and the one value (unless the
// file holds it, so a test can pretend otherwise).
struct BuiltIn {
    Root root;
    // A null name means the entry supplies only the key; Lookup skips it when it looks for values.
    const char *path, *name, *text;
};
constexpr BuiltIn BuiltIns[] = {
    { Root::LocalMachine, "Software\\Microsoft\\DirectX", "Version", "4.07.00.0700" },
    { Root::CurrentUser, "Software", nullptr, nullptr },
};

bool KeyExists(Store &store, Root root, std::string_view path)
{
    // A key needs no section of its own. With the built-in path Software\Microsoft\DirectX, the
    // path Software\Microsoft also exists, because IsUnder accepts any ancestor that ends at a
    // backslash.
    return path.empty() || FindSection(store, root, path) != None || HoldsKey(store, root, path)
        || std::any_of(std::begin(BuiltIns), std::end(BuiltIns),
            [&](const BuiltIn &b) { return b.root == root && IsUnder(b.path, path); });
}

// The bytes of a value of this type, from the file or else the built-in answers.
Status Lookup(const Key &key, const char *name, std::uint32_t type, std::string &data)
{
    if (!key.open) {
        return Status::InvalidKey;
    }
    Status s = Status::Ok;
    // A failed load is not returned here, so that the built-in values can still answer; s is
    // reported only when nothing was found.
    Store &store = LoadStore(s);
    const std::string_view n = name ? name : "";
    if (KeyExists(store, key.root, key.path)) {
        // FindSection gives None for a key that exists only through its children or a built-in,
        // and FindValue passes None on.
        const std::uint32_t i = FindValue(store, FindSection(store, key.root, key.path), n);
        if (i != None) {
            data = store.values[i].Bytes();
            return store.values[i].type == type ? Status::Ok : Status::WrongType;
        }
        for (const BuiltIn &b : BuiltIns) {
            if (b.name && b.root == key.root && SameNoCase(b.path, key.path)
                && SameNoCase(b.name, n)) {
                // The zero gives the built-in text the same form as strings stored by SetString.
                data = std::string(b.text) + '\0';
                return type == TypeString ? Status::Ok : Status::WrongType;
            }
        }
    }
    return s == Status::Ok ? Status::NotFound : s;
}

// A call on the key below an open parent, by its path from the root.
template <typename Call> Status Below(const Key &parent, const char *subkey, Call call)
{
    // The & belongs to p alone; s is a string of its own, so a null subkey becomes an empty one.
    const std::string &p = parent.path, s = subkey ? subkey : "";
    // The backslash goes in only between two non-empty parts, since ValidPath refuses empty
    // segments: "A" and "B" give "A\B", "A" and "" give "A".
    const std::string path = p.empty() || s.empty() ? p + s : p + "\\" + s;
    return parent.open ? call(parent.root, path.c_str()) : Status::InvalidKey;
}

// Loads the store, lets change edit it and saves it when change says so. The
// change edits the cached store itself, so the next use parses the file again.
template <typename Change> Status Modify(Change change)
{
    Status s = Status::Ok;
    Store &store = LoadStore(s);
    // Saving replaces the whole file, so a store that did not load must not be written back.
    if (s != Status::Ok || !store.rewritable) {
        return s != Status::Ok ? s : Status::Damaged;
    }
    bool changed = false;
    s = change(store, changed);
    if (changed) {
        // This comes before the save, so edits are not taken for the file's content even if saving
        // fails. SaveStore still reads the store, so forgetting must leave its contents in place.
        ForgetStore();
    }
    return s != Status::Ok || !changed ? s : SaveStore(store);
}

Status SetRaw(const Key &key, const char *name, std::uint32_t type, std::string data)
{
    const std::string n = name ? name : "";
    // The file is split at line ends, so a newline inside a name would break its value line. Data
    // needs no such check, as AppendValue writes control characters as hex.
    if (!key.open || HasControl(n)) {
        return key.open ? Status::BadName : Status::InvalidKey;
    }
    return Modify([&](Store &store, bool &changed) {
        if (!(changed = KeyExists(store, key.root, key.path))) {
            return Status::NotFound;
        }
        const std::uint32_t found = FindSection(store, key.root, key.path);
        // A key known only as the parent of another, or as a built-in, gets its own section with
        // its first value.
        const std::uint32_t section = found != None ? found : AddSection(store, key.root, key.path);
        // Values hold views, so the name and data must be kept in the store to outlive this call.
        SetValue(store, section, { .name = store.Keep(n), .data = store.Keep(data), .type = type });
        return Status::Ok;
    });
}

} // namespace

const char *StatusText(Status status)
{
    // The texts are indexed by the enum's number and must stay in the order of Status.
    constexpr const char *Texts[] = { "ok", "not found", "value too long for the buffer",
        "value of another type", "name not allowed", "key not open", "registry file damaged",
        "registry file not readable or writable" };
    const auto i = static_cast<std::size_t>(status);
    return i < std::size(Texts) ? Texts[i] : "unknown";
}

Status CheckStore(int &firstBadLine)
{
    Status s = Status::Ok;
    firstBadLine = LoadStore(s).badLine;
    return s == Status::Ok && firstBadLine ? Status::Damaged : s;
}

Status OpenKey(Root root, const char *path, Key &out)
{
    const std::string p = path ? path : "";
    Status s = Status::Ok;
    if (!ValidPath(p)) {
        return Status::BadName;
    } else if (!KeyExists(LoadStore(s), root, p)) {
        return s == Status::Ok ? Status::NotFound : s;
    }
    // The key is assigned only on success, so a failed open leaves the caller's key as it was.
    out = Key { root, p, true };
    return Status::Ok;
}

Status OpenKey(const Key &parent, const char *subkey, Key &out)
{
    // The parent and out may be the same key: Below has built the full path before out is
    // assigned.
    return Below(parent, subkey, [&](Root r, const char *p) { return OpenKey(r, p, out); });
}

Status CreateKey(Root root, const char *path, Key &out)
{
    const std::string p = path ? path : "";
    Status s = Status::Ok;
    if (!ValidPath(p)) {
        return Status::BadName;
    } else if (!KeyExists(LoadStore(s), root, p) && s == Status::Ok) {
        s = Modify([&](Store &fresh, bool &changed) {
            // Modify loads the store again, and the file may have changed since the first look, so
            // the test is repeated.
            if ((changed = !KeyExists(fresh, root, p))) {
                // One section is enough for the missing parents too: adding A\B\C makes A and A\B
                // exist through HoldsKey.
                AddSection(fresh, root, p);
            }
            return Status::Ok;
        });
    }
    out = s == Status::Ok ? Key { root, p, true } : out;
    return s;
}

Status CreateKey(const Key &parent, const char *subkey, Key &out)
{
    return Below(parent, subkey, [&](Root r, const char *p) { return CreateKey(r, p, out); });
}

void CloseKey(Key &key)
{
    key = Key {};
}

Status QueryString(const Key &key, const char *name, char *buffer, std::uint32_t &size)
{
    std::string data;
    const Status s = Lookup(key, name, TypeString, data);
    if (s != Status::Ok) {
        return s;
    }
    // The text up to its first zero, handed out always terminated.
    const std::size_t length = std::min(data.find('\0'), data.size());
    // A text of 12 characters needs a size of 13. With 12, or with a null buffer, the answer is
    // MoreData and size becomes 13, so a caller can ask for the size first.
    const bool fits = buffer && size > length;
    if (fits) {
        std::memcpy(buffer, data.data(), length);
        buffer[length] = '\0';
    }
    size = static_cast<std::uint32_t>(length + 1);
    return fits ? Status::Ok : Status::MoreData;
}

Status QueryDword(const Key &key, const char *name, std::uint32_t &value)
{
    std::string data;
    const Status s = Lookup(key, name, TypeDword, data);
    // A hex(...) line can give this type to data of any length, so the four bytes are checked
    // before the copy.
    if (s == Status::Ok && data.size() == 4) {
        std::memcpy(&value, data.data(), 4);
    }
    return s == Status::Ok && data.size() != 4 ? Status::WrongType : s;
}

Status SetString(const Key &key, const char *name, const char *text)
{
    return SetRaw(key, name, TypeString, std::string(text ? text : "") + '\0');
}

Status SetDword(const Key &key, const char *name, std::uint32_t value)
{
    return SetRaw(key, name, TypeDword, std::string(reinterpret_cast<const char *>(&value), 4));
}

Status DeleteValue(const Key &key, const char *name)
{
    if (!key.open) {
        return Status::InvalidKey;
    }
    return Modify([&](Store &store, bool &changed) {
        const std::uint32_t i
            = FindValue(store, FindSection(store, key.root, key.path), name ? name : "");
        if (i == None) {
            return Status::NotFound;
        }
        // The entry is only marked, which keeps the indexes of the others valid; Serialize leaves
        // it out.
        store.values[i].removed = changed = true;
        return Status::Ok;
    });
}

Status DeleteKey(Root root, const char *path)
{
    const std::string p = path ? path : "";
    // Every path lies under the empty one, so deleting it would clear the whole root.
    if (p.empty() || !ValidPath(p)) {
        return Status::BadName;
    }
    return Modify([&](Store &store, bool &changed) {
        if (!KeyExists(store, root, p)) {
            return Status::NotFound;
        }
        // Marks the key and the run of sections below it as removed. It yields false when the file
        // lists none of them, as for a purely built-in key, and then nothing is saved.
        changed = HoldsKey(store, root, p, true);
        // The parent may have existed only through this key; it stays.
        const std::size_t slash = p.rfind('\\');
        // This must follow the removal. If the file lists only A\B, deleting that would take A
        // along, so A gets a section; higher parents then exist through A.
        if (changed && slash != std::string::npos && !KeyExists(store, root, p.substr(0, slash))) {
            AddSection(store, root, p.substr(0, slash));
        }
        return Status::Ok;
    });
}

Status DeleteKey(const Key &parent, const char *subkey)
{
    return Below(parent, subkey, [&](Root r, const char *p) {
        // With an empty subkey the joined path would be the parent's own, and the parent would be
        // deleted.
        return subkey && *subkey ? DeleteKey(r, p) : Status::BadName;
    });
}

} // namespace platform::registry
