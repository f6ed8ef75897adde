// Desktop entry and menu files, written the way the freedesktop entry and
// menu formats read them back.
#include "platform/shell/desktop_entry.h"

#include "platform/shell/shell.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform::shell {

namespace fs = std::filesystem;

namespace {

// The escapes of a string value: backslash, and the control characters a
// line of the file cannot hold.
std::string EscapeString(const std::string &s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One argument of Exec=, before the string escapes: quoted when it holds a
// reserved character, with ", `, $ and \ escaped inside the quotes; a % is
// doubled so that it is never a field code.
std::string QuoteArgument(const std::string &arg)
{
    static const std::string Reserved = " \t\n\"'\\><~|&;$*?#()`";
    bool quote = arg.empty() || arg.find_first_of(Reserved) != std::string::npos;
    std::string out = quote ? "\"" : "";
    for (char c : arg) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            out += '\\';
        }
        out += c;
        if (c == '%') {
            out += '%';
        }
    }
    if (quote) {
        out += '"';
    }
    return out;
}

std::string XmlText(const std::string &s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string ExecLine(const std::vector<std::string> &command)
{
    std::string line;
    for (const std::string &arg : command) {
        if (!line.empty()) {
            line += ' ';
        }
        line += QuoteArgument(arg);
    }
    return EscapeString(line);
}

std::string DesktopEntryText(const DesktopEntry &entry)
{
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    text += "Name=" + EscapeString(entry.name) + "\n";
    text += "Exec=" + ExecLine(entry.command) + "\n";
    if (!entry.workingFolder.empty()) {
        text += "Path=" + EscapeString(entry.workingFolder) + "\n";
    }
    if (!entry.icon.empty()) {
        text += "Icon=" + EscapeString(entry.icon) + "\n";
    }
    if (!entry.categories.empty()) {
        text += "Categories=" + EscapeString(entry.categories) + "\n";
    }
    text += "Terminal=false\n";
    return text;
}

std::string DirectoryEntryText(const std::string &name)
{
    return "[Desktop Entry]\nType=Directory\nVersion=1.0\nName=" + EscapeString(name) + "\n";
}

std::string MergedMenuText(const std::string &menuName, const std::string &directoryFile,
    const std::vector<std::string> &desktopFiles)
{
    std::string text = "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                       "    \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
                       "<Menu>\n"
                       "    <Name>Applications</Name>\n"
                       "<Menu>\n";
    text += "    <Name>" + XmlText(menuName) + "</Name>\n";
    text += "    <Directory>" + XmlText(directoryFile) + "</Directory>\n";
    text += "    <Include>\n";
    for (const std::string &f : desktopFiles) {
        text += "        <Filename>" + XmlText(f) + "</Filename>\n";
    }
    text += "    </Include>\n</Menu>\n</Menu>\n";
    return text;
}

std::string ApplicationsFolder()
{
    std::string data = DataFolder();
    return data.empty() ? data : data + "/applications";
}

std::string DirectoriesFolder()
{
    std::string data = DataFolder();
    return data.empty() ? data : data + "/desktop-directories";
}

std::string MergedMenusFolder()
{
    std::string config = ConfigFolder();
    return config.empty() ? config : config + "/menus/applications-merged";
}

std::string MergedMenuFileName(const std::string &menuName)
{
    return "user-" + menuName + ".menu";
}

bool WriteTextFile(const std::string &path, const std::string &text, unsigned mode)
{
    if (path.empty() || path[0] != '/') {
        return false;
    }
    std::error_code ec;
    fs::path target(path);
    fs::create_directories(target.parent_path(), ec);
    // A whole new file beside the old one, renamed over it: a reader sees the
    // old entry or the new one, never a part.
    fs::path temp = target;
    temp += ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::permissions(temp, static_cast<fs::perms>(mode), ec);
    if (!ec) {
        fs::rename(temp, target, ec);
    }
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace platform::shell
