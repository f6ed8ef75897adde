// The registry: keys and values kept in one text file in REGEDIT4 syntax.
// Key paths use backslashes and match ignoring ASCII case, like value names.
// Every call sees whether the file changed (by its status, or by its bytes
// when it had changed just before the last read) and parses it again only
// when it did; every change rewrites it through a temp file and a rename, so a
// crash never leaves half a file behind. A file that does not parse (no
// "REGEDIT4" line, lines of garbage) is read as far as it goes, and a rewrite
// keeps the lines it did not understand as they stand; only a file too large
// to be a registry file is never rewritten. The values the system
// itself answers (the DirectX version) hold even when the file cannot be
// read; everything else then answers IoError. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace platform::registry {

enum class Root {
    LocalMachine, // HKEY_LOCAL_MACHINE
    CurrentUser,  // HKEY_CURRENT_USER
};

enum class Status {
    Ok,
    NotFound,   // no such key or value
    MoreData,   // the value does not fit the caller's buffer; the buffer is untouched
    WrongType,  // the value exists with another type
    BadName,    // a key path or value name the file cannot hold (empty segment, control character)
    InvalidKey, // the key handle is not open
    Damaged,    // the file does not parse (CheckStore), or is too large and changes are refused
    IoError,    // the file could not be read or written
};

const char *StatusText(Status status);

// An open key: just its place, so it stays cheap to copy and never holds the
// file open. A key deleted after opening answers NotFound.
struct Key {
    Root root = Root::LocalMachine;
    std::string path; // without the root, segments joined by '\'
    bool open = false;
};

// Opens an existing key. An empty path opens the root itself.
Status OpenKey(Root root, const char *path, Key &out);
Status OpenKey(const Key &parent, const char *subkey, Key &out);
// Opens the key, creating it and any missing parents first.
Status CreateKey(Root root, const char *path, Key &out);
Status CreateKey(const Key &parent, const char *subkey, Key &out);
void CloseKey(Key &key);

// Text values (stored with their terminating zero). size is the buffer's
// capacity in bytes on entry and the bytes the value takes, terminator
// included, on return. When that exceeds the capacity the answer is MoreData
// and the buffer keeps what it held.
Status QueryString(const Key &key, const char *name, char *buffer, std::uint32_t &size);
Status QueryDword(const Key &key, const char *name, std::uint32_t &value);

// A null or empty name is the key's default value.
Status SetString(const Key &key, const char *name, const char *text);
Status SetDword(const Key &key, const char *name, std::uint32_t value);
Status DeleteValue(const Key &key, const char *name);
// Deletes the key with everything below it; its parent stays.
Status DeleteKey(Root root, const char *path);
Status DeleteKey(const Key &parent, const char *subkey);

// The file in use: the override when one is set, else $TETHERIX_REGISTRY,
// else $XDG_CONFIG_HOME/tetherix/registry.reg, else
// $HOME/.config/tetherix/registry.reg. Empty when none of these is known.
std::string StorePath();
// Overrides the environment (tests); an empty path removes the override.
void SetStorePath(const std::string &path);
// Why the registry file could not be read at the last use ("Permission
// denied", "not a regular file", too large, ...); empty when it could, or is
// missing.
std::string StoreReadError();
// Parses the file: Ok when it is missing or sound, Damaged with the first bad
// line (1-based) otherwise, IoError when it cannot be read.
Status CheckStore(int &firstBadLine);

} // namespace platform::registry
