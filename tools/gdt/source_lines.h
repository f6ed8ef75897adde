// How the content builder reads its text lists: one place for the comment,
// word and number rules, so that every list in content/ follows the same ones.
//
// A list is read line by line. A line that is empty or whose first non-blank
// character is '#' is a comment. Words are separated by blanks (spaces, tabs,
// a carriage return); a text in double quotes is one word with the escapes
// \n \t \" and \\. Whole numbers are decimal, colours eight hex digits ARGB.
// Errors name the file and the line: "file:line: what: detail".
#pragma once

#include "core/gamedata.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The longest item name the archive keeps.
inline constexpr int MaxItemName = DataNode::MaxName;

struct Source {
    std::string path;
    int line = 0;

    // Logs the message with the place and returns false.
    bool Error(const std::string &what, const std::string &detail = {}) const;
};

// Calls onLine for each line that is not a comment, counting lines for the
// messages; false at the first false, or when the file cannot be read.
bool ForEachLine(Source &src, const std::function<bool(const std::string &)> &onLine);

// The next word from i on ("" at the end), and i past it.
std::string Word(const std::string &s, std::size_t &i);
// Every word of the line.
std::vector<std::string> Words(const std::string &s);
// How many blanks the line starts with (a tab counts as one).
int Indent(const std::string &s);
bool QuotedText(const Source &src, const std::string &s, std::size_t &i, std::string &out);
bool OnlyBlanksLeft(const Source &src, const std::string &s, std::size_t i);

// Numbers: false (with the message) unless the whole word is a number in range.
bool Integer(const Source &src, const std::string &word, int low, int high, int &out);
bool Real(const Source &src, const std::string &word, double low, double high, double &out);
bool Real(const Source &src, const std::string &word, float &out); // any finite value
bool Argb(const Source &src, const std::string &word, std::uint32_t &out);
// An item name of 1 to MaxItemName characters.
bool ItemName(const Source &src, const std::string &name);
