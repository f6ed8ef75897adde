// Fuzzes the game messages of a networked match as the match's dispatcher
// reads them: the input is taken as each type (its type word forced), the
// world pieces are parsed and every entry read, the results checked and
// decoded, the award and finale messages decoded and the finale's angle
// stepped.
#include "session/game_messages.h"
#include "session/result_table.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Parses one input as a message of the given type; the entry point calls it once for each of nine
// types, so the same bytes exercise different decoders. Input that a parser refuses ends the call
// quietly. Accepted input that breaks a bound checked here traps, which the fuzzer reports as a
// crash.
void AsType(const std::uint8_t *data, int size, int type)
{
    // The type word is forced in a copy, because the input is const and the next type starts from
    // the same bytes.
    std::vector<std::uint8_t> m(data, data + size);
    if (size >= 2) {
        // Low byte first, with 0x40 set in the high byte: type 40 becomes 28 40. Inputs under two
        // bytes stay as they are.
        m[0] = static_cast<std::uint8_t>(type);
        m[1] = static_cast<std::uint8_t>(0x40 | (type >> 8));
    }
    const void *p = m.empty() ? nullptr : m.data();
    if (GameMsg::TypeOf(p, size) != type) {
        return;
    }
    switch (type) {
    case GameMsg::Setup:
    case GameMsg::Level:
    case GameMsg::SetupMore:
    case GameMsg::LevelMore: {
        WorldPieceView view;
        // The counts in the loops below are used only once Parse has accepted the piece.
        if (view.Parse(type, p, size) != GameMsgFault::None) {
            return;
        }
        float sum = 0.0f;
        for (int i = 0; i < view.podCount; i++) {
            const WorldPodEntry e = view.Pod(i);
            if (e.kind > WorldLayout::MaxPodKind) {
                __builtin_trap();
            }
            sum += e.health;
        }
        for (int i = 0; i < view.asteroidCount; i++) {
            if (view.Asteroid(i).sizeClass > WorldLayout::MaxSizeClass) {
                __builtin_trap();
            }
        }
        for (int i = 0; i < view.capsuleCount; i++) {
            sum += view.Capsule(i).w;
        }
        (void)sum;
        return;
    }
    case GameMsg::Results: {
        if (CheckResultsMessage(p, size, 21) != GameMsgFault::None) {
            return;
        }
        ResultsMessage r;
        // The check has already accepted these bytes, so a Decode that refuses them is a
        // disagreement and traps.
        if (!r.Decode(p, size) || r.rowCount > 8) {
            __builtin_trap();
        }
        for (ResultRow &row : r.rows) {
            // Source and destination are the same buffer, so the name is rewritten in place.
            PrintableText(row.name, ResultRow::NameSize, row.name, ResultRow::NameSize - 1);
        }
        return;
    }
    case GameMsg::Award: {
        AwardMessage a;
        // An accepted index must lie below the 21 passed to Decode.
        if (a.Decode(p, size, 21) == GameMsgFault::None && a.index >= 21) {
            __builtin_trap();
        }
        return;
    }
    case GameMsg::FinaleCastles: {
        FinaleCastlesMessage f;
        f.Decode(p, size);
        return;
    }
    case GameMsg::FinalePlacement: {
        FinalePlacementMessage f;
        float out = 0.0f;
        if (f.Decode(p, size) == GameMsgFault::None) {
            FinaleAngleStep(1.0f, f.angle, 0.05f, 0.05f, out);
        }
        return;
    }
    case GameMsg::FinaleExplode: {
        FinaleExplodeMessage f;
        f.Decode(p, size);
        return;
    }
    default:
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The cap also keeps the cast to int below lossless.
    if (size > 65536) {
        return 0;
    }
    for (int type : { 1, 3, 4, 5, 6, 7, 40, 41, 42 }) {
        AsType(data, int(size), type);
    }
    return 0;
}
