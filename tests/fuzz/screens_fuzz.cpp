// Fuzzes the readers of the screens around the matches: the results message
// (from the network) and the credits text (from the game data). Any bytes
// must be read or refused without a read past them; what is read must hold
// only terminated texts within their fields and at most eight rows, and the
// credits must have one line per LF.
#include "session/credits.h"
#include "session/result_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

void ResultsBytes(const std::vector<std::uint8_t> &bytes)
{
    ResultsMessage m;
    if (!m.Decode(bytes.data(), int(bytes.size()))) {
        Check(bytes.size() < std::size_t(ResultsMessage::Size));
        return;
    }
    Check(m.rowCount <= ResultTable::MaxRows);
    ResultTable table;
    table.rowCount = m.rowCount;
    for (int i = 0; i < ResultTable::MaxRows; i++) {
        Check(std::memchr(m.rows[i].name, 0, ResultRow::NameSize) != nullptr);
        Check(std::memchr(m.rows[i].scoreText, 0, ResultRow::ScoreTextSize) != nullptr);
        table.rows[i] = m.rows[i];
    }
    char title[ResultTitleSize];
    FormatResultTitle(m.titleIndex, m.value, title, sizeof title);
    Check(std::memchr(title, 0, sizeof title) != nullptr);
    char text[900];
    const int n = ResultsClipboardText(table, title, text, sizeof text);
    Check(n >= 0 && n < int(sizeof text) && text[n] == '\0');
    // Encoded again, it reads back the same.
    std::uint8_t again[ResultsMessage::Size];
    m.Encode(again);
    ResultsMessage back;
    Check(back.Decode(again, ResultsMessage::Size) && back.rowCount == m.rowCount);
}

void CreditsText(const std::vector<std::uint8_t> &bytes)
{
    Credits credits;
    credits.LoadText(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    Check(credits.LineCount() == int(std::count(bytes.begin(), bytes.end(), '\n')));
    for (int i = 0; i < credits.LineCount(); i++) {
        Check(credits.LineAt(i).text != nullptr && credits.LineAt(i).lookedUp == nullptr);
        Check(std::strlen(credits.LineAt(i).text) <= bytes.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the reader; a copy of exactly the rest's length
    // catches a read past it.
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (data[0] & 1) {
        ResultsBytes(bytes);
    } else {
        CreditsText(bytes);
    }
    return 0;
}
