// The settings tree: typed, named values in groups, with a small binary file
// format. A program builds its tree of defaults, then loads a file over it;
// the file can only change values of nodes that exist with the same name and
// type, so anything else in it is skipped and missing values keep their
// defaults. Values are found by slash paths such as "NetHost/Port".
//
// File format (little-endian): a list of entries closed by a u16 0; an entry
// is a u16 type code, the name as a counted string, then the value. A group's
// value is its own entry list with its own closing 0. The root is never an
// entry itself: the file is the root's entry list.
#pragma once

#include <cstdint>

class File;

enum class SettingType : std::uint16_t {
    Group = 1,
    Byte = 2,
    Short = 3,
    Int = 4,
    Float = 5,
    Bool = 6,
    String = 7,
};

// Groups nest this deep at most in a file; deeper ones fail the load, so a
// crafted file cannot exhaust the stack.
constexpr int MaxSettingDepth = 16;

class Setting {
public:
    static constexpr int NameLength = 31; // longer names are cut

    Setting(const Setting &) = delete;
    Setting &operator=(const Setting &) = delete;
    // Also deletes the rest of the sibling chain after this node.
    virtual ~Setting();
    // The value, without type and name. The value readers leave the value as
    // it was when the file ends inside it and still return true: the next
    // type word then fails the load.
    virtual bool Read(File &file);
    virtual bool Write(File &file);

    const char *Name() const { return name_; }
    SettingType Type() const { return type_; }
    Setting *Next() const { return next_; }
    // True when the last load of the tree gave this value node its value.
    bool LoadedFromFile() const { return loaded_; }

protected:
    // Only the node classes below make nodes, so a type code always tells
    // the class.
    Setting(SettingType type, const char *name);

private:
    friend class SettingGroup;
    char name_[NameLength + 1];
    SettingType type_;
    Setting *next_ = nullptr;

protected:
    bool loaded_ = false; // set by the value readers
};

template <typename T, SettingType Code> class ValueSetting : public Setting {
public:
    ValueSetting(const char *name, T initial)
        : Setting(Code, name)
        , value(initial)
    {
    }
    bool Read(File &file) override;
    bool Write(File &file) override;
    T value;
};

using ByteSetting = ValueSetting<std::uint8_t, SettingType::Byte>;
using ShortSetting = ValueSetting<std::int16_t, SettingType::Short>;
using IntSetting = ValueSetting<std::int32_t, SettingType::Int>;
using FloatSetting = ValueSetting<float, SettingType::Float>;

// One byte in the file: written 0 or 1; any non-zero byte reads as true.
class BoolSetting : public Setting {
public:
    BoolSetting(const char *name, bool initial)
        : Setting(SettingType::Bool, name)
        , value(initial)
    {
    }
    bool Read(File &file) override;
    bool Write(File &file) override;
    bool value;
};

class StringSetting : public Setting {
public:
    static constexpr int TextLength = 63; // longer texts are cut

    StringSetting(const char *name, const char *text);
    // Copies at most TextLength characters; null means empty. Every text it
    // holds reads back whole from a file.
    void SetText(const char *text);
    const char *Text() const { return text_; }
    bool Read(File &file) override;
    bool Write(File &file) override;

private:
    char text_[TextLength + 1];
};

// Index of the first '/' or '\\' in path, -1 when there is none.
int FindPathSeparator(const char *path);

class SettingGroup : public Setting {
public:
    explicit SettingGroup(const char *name);
    ~SettingGroup() override; // deletes the children
    bool Read(File &file) override;
    bool Write(File &file) override;

    // Building: each appends a new node at the end of the child list.
    SettingGroup *AddGroup(const char *name);
    ShortSetting *AddShort(const char *name, std::int16_t value);
    IntSetting *AddInt(const char *name, std::int32_t value);
    FloatSetting *AddFloat(const char *name, float value);
    BoolSetting *AddBool(const char *name, bool value);
    StringSetting *AddString(const char *name, const char *text);
    Setting *Append(Setting *node); // takes ownership
    Setting *FirstChild() const { return first_; }

    // Finding: names match exactly, case and all.
    Setting *FindChild(SettingType type, const char *name) const;
    SettingGroup *FindGroup(const char *name) const;
    Setting *FindPath(SettingType type, const char *path) const;

    // By path; a node of another type counts as absent. The getters leave the
    // output untouched when they return false; the setters never create.
    bool GetByte(const char *path, std::uint8_t &value) const;
    bool GetShort(const char *path, std::int16_t &value) const;
    bool GetInt(const char *path, std::int32_t &value) const;
    bool GetFloat(const char *path, float &value) const;
    bool GetBool(const char *path, bool &value) const;
    // The node's own text, valid while the node lives.
    bool GetString(const char *path, const char *&text) const;
    bool SetShort(const char *path, std::int16_t value);
    bool SetInt(const char *path, std::int32_t value);
    bool SetFloat(const char *path, float value);
    bool SetBool(const char *path, bool value);
    bool SetString(const char *path, const char *text);

    // Every value node of this tree takes the value of the node with the same
    // type at the same path in other, where there is one.
    void CopyFrom(const SettingGroup &other);

protected:
    void ForgetLoaded(); // every node below, before a load
    bool ReadEntries(File &file, int depth);
    bool WriteEntries(File &file);
    void CopyValues(const SettingGroup &other, const char *prefix);

private:
    Setting *first_ = nullptr;
};

// The whole tree of a file, named "Root". The caller opens and closes the file.
class SettingsRoot : public SettingGroup {
public:
    SettingsRoot();
    // False when the file holds a type code outside 1..7, nests too deep or
    // ends before its closing 0; the values read until then stay.
    bool Load(File &file);
    // False when a write failed.
    bool Save(File &file);
    bool Read(File &file) override { return Load(file); }
    bool Write(File &file) override { return Save(file); }
};
