// What a match leaves behind on the machine that ends it: the results table
// (the end's mode, up to eight rows of name and score, three flags), the
// result title text, and the 308-byte results message that carries both
// between machines. One encoder and one decoder serve the local end and the
// network; every text that comes out of them is terminated.
#pragma once

#include "net/object_messages.h"

#include <cstdint>

struct ResultRow {
    static constexpr int NameSize = 20;      // 19 characters and the terminator
    static constexpr int ScoreTextSize = 12; // 11 characters and the terminator
    char name[NameSize] = {};
    float score = 0.0f;
    char scoreText[ScoreTextSize] = {};
};

// The title of a match's end: at most 255 characters, terminated
// (SetResultTitle and ClearResultTitle write the last match's).
constexpr int ResultTitleSize = 256;

struct ResultTable {
    static constexpr int MaxRows = 8;
    int modeId = 0;
    int rowCount = 0; // 0..MaxRows
    ResultRow rows[MaxRows];
    bool localWinner = false;
    bool newHighScore = false;
    bool quit = false; // the local player left the match through the pause menu
    // The match ended and these are its results (a table without rows, too);
    // false while a match runs and after the host left it.
    bool final = false;
    char title[ResultTitleSize] = {};

    // Rows, count and the four flags; the mode id and the title stay.
    void Clear();
};

// The results of the last match and its title, read by the game-over screen
// and the front end.
extern ResultTable Results;

// The result title: cleared; or cleared and set to at most 255 characters of
// the text.
void ClearResultTitle();
void SetResultTitle(const char *text);

// The title text for a title index into GameMessageTexts: 17 is the value and
// the "EndRescue" text as "%d %s", 1..20 the text, 0 and 255 empty. Any other
// index is empty and logged.
void FormatResultTitle(int titleIndex, std::uint32_t value, char *out, int size);

struct ResultsMessage {
    static constexpr int Size = 308;
    static constexpr std::uint16_t Type = 4;
    static constexpr std::uint8_t NoTitle = 255;

    float clock = 0.0f;     // the sender's clock in the message header
    std::uint8_t final = 0; // 1: the match's results; 0: the host left the match
    std::uint8_t titleIndex = NoTitle;
    std::uint32_t value = 0;
    ObjectRef winner;
    std::uint8_t modeId = 0;
    std::uint8_t rowCount = 0;
    ResultRow rows[ResultTable::MaxRows];

    void Encode(std::uint8_t out[Size]) const;
    // False for a message shorter than Size; a row count above 8 keeps the
    // first 8 rows; names and score texts are cut to 19 and 11 characters.
    bool Decode(const void *data, int length);
};

// One participant that takes part in the results.
struct ResultEntry {
    const char *name = nullptr;
    float score = 0.0f;
    bool human = false;
    int slot = 0; // its participant slot, for the caller's own look-ups
};

// Highest score first; on equal scores a human before a computer-driven
// craft, then slot order. Sorts entries[0..count).
void SortResultEntries(ResultEntry *entries, int count);

// The new-high-score test of an arcade result: the first row's score,
// truncated to an integer, reaches the table's best score (999999 when the
// table has none).
bool MakesNewHighScore(float firstScore, bool haveBest, std::int32_t best);

// The results as the clipboard gets them: the title, "\r\n", then per row
// its name, "\t", its score text and "\r\n"; cut to size - 1 bytes and
// terminated. Returns the text's length.
int ResultsClipboardText(const ResultTable &table, const char *title, char *out, int size);
