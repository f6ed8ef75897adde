// The results table, the result title and the results message's layout.
#include "session/result_table.h"

#include "core/log.h"
#include "core/maths.h"
#include "net/wire.h"
#include "session/game_play.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

ResultTable Results;

namespace {

// A row is 20 bytes of name, 4 of score and 12 of score text. The rows start at byte 20, and 20 +
// 8 * 36 gives the 308 bytes of the message.
constexpr int RowSize = 36;
constexpr int RowsOffset = 20;

// Appends at most the text's characters that still fit before the last byte.
int Append(char *out, int size, int used, const char *text, int maxChars)
{
    // Needs used < size on entry, so that the terminator always has a place. With size 5 and used
    // 3 one more character fits and the terminator goes to index 4. A null text adds nothing but
    // still terminates.
    for (int n = 0; text && n < maxChars && text[n] && used < size - 1; n++) {
        out[used++] = text[n];
    }
    out[used] = '\0';
    return used;
}

} // namespace

void ResultTable::Clear()
{
    rowCount = 0;
    for (ResultRow &r : rows) {
        r = ResultRow {};
    }
    localWinner = newHighScore = quit = final = false;
}

void ClearResultTitle()
{
    std::memset(Results.title, 0, sizeof Results.title);
}

// The old title is wiped before the text is read, so the text must not point into Results.title.
void SetResultTitle(const char *text)
{
    ClearResultTitle();
    Append(Results.title, ResultTitleSize, 0, text, ResultTitleSize - 1);
}

void FormatResultTitle(int titleIndex, std::uint32_t value, char *out, int size)
{
    if (size <= 0) {
        return;
    }
    // Written first so that each early return below leaves an empty, terminated string.
    out[0] = '\0';
    if (titleIndex == 0 || titleIndex == ResultsMessage::NoTitle) {
        return;
    }
    if (titleIndex < 1 || titleIndex >= GameText::Count) {
        Log::Printf("Results: title %d names no text\n", titleIndex);
        return;
    }
    // A missing text becomes an empty one, since passing null for %s is undefined.
    const char *text = GameMessageTexts[titleIndex] ? GameMessageTexts[titleIndex] : "";
    if (titleIndex == GameText::EndRescue) {
        std::snprintf(out, std::size_t(size), "%d %s", int(value), text);
    } else {
        Append(out, size, 0, text, size);
    }
}

// The order of the writes is the wire format, and Decode reads in the same order; the two must
// change together.
void ResultsMessage::Encode(std::uint8_t out[Size]) const
{
    NetMessage header;
    header.typeWord = static_cast<std::uint16_t>(kFamilyGame | Type);
    header.clock = clock;
    header.Encode(out);
    WireWriter w(out, Size);
    w.Seek(kMessageHeaderSize);
    w.U8(final);
    w.U8(titleIndex);
    w.U32(value);
    w.U32(winner.system);
    w.U16(winner.id);
    w.U8(modeId);
    const int count = std::min<int>(rowCount, ResultTable::MaxRows);
    w.U8(static_cast<std::uint8_t>(count));
    for (int i = 0; i < ResultTable::MaxRows; i++) {
        // Unused rows are filled with zeros, so the message always has its full size: with 3 rows,
        // 5 * 36 = 180 bytes are zero.
        if (i >= count) {
            w.Zeros(RowSize);
            continue;
        }
        w.Text(rows[i].name, ResultRow::NameSize);
        w.F32(rows[i].score);
        w.Text(rows[i].scoreText, ResultRow::ScoreTextSize);
    }
}

bool ResultsMessage::Decode(const void *data, int length)
{
    // A short message or a bad header is refused before any field is changed.
    if (!data || length < Size) {
        return false;
    }
    NetMessage header;
    if (!header.Decode(data, length)) {
        return false;
    }
    clock = header.clock;
    WireReader r(data, length);
    r.Seek(kMessageHeaderSize);
    final = r.U8();
    titleIndex = r.U8();
    value = r.U32();
    winner.system = r.U32();
    winner.id = r.U16();
    modeId = r.U8();
    rowCount = std::min<std::uint8_t>(r.U8(), ResultTable::MaxRows);
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    for (int i = 0; i < ResultTable::MaxRows; i++) {
        ResultRow &row = rows[i];
        // Every row is reset, also those past the count, so a message object used again shows
        // nothing from an earlier decode.
        row = ResultRow {};
        if (i >= rowCount) {
            continue;
        }
        // Rows are found by offset, not through the reader: row 2 starts at 20 + 72 = 92, its
        // score at 112 and its score text at 116. The length test above covers them all.
        const std::uint8_t *at = bytes + RowsOffset + i * RowSize;
        CopyName(row.name, ResultRow::NameSize, at, ResultRow::NameSize, ResultRow::NameSize - 1);
        WireReader score(at + ResultRow::NameSize, 4);
        row.score = score.F32();
        CopyName(row.scoreText, ResultRow::ScoreTextSize, at + ResultRow::NameSize + 4,
            ResultRow::ScoreTextSize, ResultRow::ScoreTextSize - 1);
    }
    return r.Ok();
}

// The sort is stable, so slot order survives ties only if the caller fills the entries in slot
// order. A computer with 5 in slot 0, a human with 5 in slot 1 and a human with 7 in slot 2 come
// out as slots 2, 1, 0.
void SortResultEntries(ResultEntry *entries, int count)
{
    std::stable_sort(entries, entries + count, [](const ResultEntry &a, const ResultEntry &b) {
        if (a.score != b.score) {
            return a.score > b.score;
        }
        return a.human && !b.human;
    });
}

bool MakesNewHighScore(float firstScore, bool haveBest, std::int32_t best)
{
    // Equalling the best score is enough: 1200.9 is cut to 1200 and passes against a best of 1200.
    return TruncateToInt(firstScore) >= (haveBest ? best : 999999);
}

int ResultsClipboardText(const ResultTable &table, const char *title, char *out, int size)
{
    if (size <= 0) {
        return 0;
    }
    // Each Append starts where the last one ended. Once the buffer is full the later calls add
    // nothing, so the text is cut cleanly and the returned length leaves out the terminator.
    int used = Append(out, size, 0, title, ResultTitleSize - 1);
    used = Append(out, size, used, "\r\n", 2);
    const int count = std::clamp(table.rowCount, 0, ResultTable::MaxRows);
    for (int i = 0; i < count; i++) {
        const ResultRow &row = table.rows[i];
        used = Append(out, size, used, row.name, ResultRow::NameSize - 1);
        used = Append(out, size, used, "\t", 1);
        used = Append(out, size, used, row.scoreText, ResultRow::ScoreTextSize - 1);
        used = Append(out, size, used, "\r\n", 2);
    }
    return used;
}
