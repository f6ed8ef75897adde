// The match's network side: the results a match leaves behind, built as the
// results message and applied through the same decoder that a received one passes, and the
// quit flag of a match left through the pause menu.
#include "core/config.h"
#include "core/log.h"
#include "net/network.h"
#include "session/game_play.h"
#include "session/match_network.h"
#include "session/result_table.h"
#include "world/crafts/player_pod.h"
#include "world/pods/net_objects.h"

#include <algorithm>
#include <cstdio>

// Ranks the participants into a results message and writes the shared Results table from it. On
// the host or offline, SendResults goes through ApplyResults with the winner's pointer at hand,
// then an active host sends the same bytes to the others. On a receiver, OnResults sets the title
// and next screen, and RecvResults turns the winner's reference back into a local participant
// before ApplyResults. The message's final flag decides between a filled table and a cleared one.
ObjectRef MatchNetwork::ReferenceOf(PlayerPod *participant)
{
    ObjectRef reference;
    if (!participant || !NetNodeOf(participant, reference.system, reference.id)) {
        return {};
    }
    return reference;
}

PlayerPod *MatchNetwork::FindParticipantByRef(const ObjectRef &reference)
{
    // A craft without a network part also yields the zero reference, so without this check a
    // message with no winner would match the first such craft.
    if (reference == ObjectRef {}) {
        return nullptr;
    }
    for (PlayerPod *p : TheMatch.participants) {
        if (p && ReferenceOf(p) == reference) {
            return p;
        }
    }
    return nullptr;
}

void MatchNetwork::SendResults(int titleIndex, std::uint32_t value)
{
    char title[ResultTitleSize];
    FormatResultTitle(titleIndex, value, title, sizeof title);
    SetResultTitle(title);
    Log::Printf("%s\n", title);

    ResultEntry entries[MaxParticipants];
    int count = 0;
    for (int slot = 0; slot < MaxParticipants; slot++) {
        PlayerPod *p = TheMatch.participants[slot];
        if (p && !p->indigo) {
            // The slot travels with the entry because sorting breaks the link between position and
            // participant; the winner and the rows are looked up through it below.
            entries[count++] = { p->name, p->score, !p->IsComputerControlled(), slot };
        }
    }
    SortResultEntries(entries, count);

    ResultsMessage message;
    message.final = 1;
    // The index must fit a byte: 17 goes through as it is, while -1 or 256 becomes NoTitle instead
    // of wrapping to another title.
    message.titleIndex
        = titleIndex >= 0 && titleIndex <= 255 ? std::uint8_t(titleIndex) : ResultsMessage::NoTitle;
    message.value = value;
    PlayerPod *winner = count > 0 ? TheMatch.participants[entries[0].slot] : nullptr;
    message.winner = ReferenceOf(winner);
    message.modeId = static_cast<std::uint8_t>(modeId_);
    message.rowCount = static_cast<std::uint8_t>(std::min(count, ResultTable::MaxRows));
    for (int i = 0; i < message.rowCount; i++) {
        PlayerPod *p = TheMatch.participants[entries[i].slot];
        ResultRow &row = message.rows[i];
        std::snprintf(row.name, sizeof row.name, "%.*s", ResultRow::NameSize - 1, p->name);
        row.score = p->score;
        match_.FormatScore(p, row.scoreText, ResultRow::ScoreTextSize);
    }
    // Through the bytes a receiver gets, so that both ends read one layout.
    message.clock = NetClock();
    std::uint8_t bytes[ResultsMessage::Size];
    message.Encode(bytes);
    ResultsMessage applied;
    applied.Decode(bytes, ResultsMessage::Size);
    // The pointer is passed on directly because a winner without a network part has the zero
    // reference, which RecvResults would resolve to null, losing the local win.
    ApplyResults(applied, winner);
    TraceLivePods();
    if (NetworkInstance && NetworkInstance->IsActive() && NetworkInstance->IsHost()) {
        NetworkInstance->SendAll(bytes, ResultsMessage::Size, true);
    }
}

void MatchNetwork::OnResults(const ResultsMessage &message, std::uint32_t)
{
    if (message.final) {
        char title[ResultTitleSize];
        FormatResultTitle(message.titleIndex, message.value, title, sizeof title);
        SetResultTitle(title);
        ExitNextState = NextState::FrontEnd;
        match_.SetNextState(NextState::ExitPicture);
    } else {
        SetResultTitle(GameMessageTexts[GameText::EndHost]);
        match_.SetNextState(NextState::FrontEnd);
    }
    TraceLivePods();
    RecvResults(message);
}

void MatchNetwork::RecvResults(const ResultsMessage &message)
{
    ApplyResults(message, FindParticipantByRef(message.winner));
}

void MatchNetwork::ApplyResults(const ResultsMessage &message, const PlayerPod *winner)
{
    if (!message.final) {
        Results.Clear();
        return;
    }
    const PlayerPod *firstLocalHuman = nullptr;
    for (PlayerPod *p : TheMatch.participants) {
        if (p && p->IsLocal() && !p->IsComputerControlled()) {
            firstLocalHuman = p;
            break;
        }
    }
    // The null test matters on a machine without a local human: with no winner either, two null
    // pointers would compare equal and count as a win.
    Results.localWinner = winner && winner == firstLocalHuman;
    // The received count is capped before it is used to index the rows.
    const int rows = std::min<int>(message.rowCount, ResultTable::MaxRows);
    Results.newHighScore = false;
    // Row 0 is enough for the comparison, as the sender sorted the rows before filling them.
    if (message.modeId == MatchMode::Arcade && rows > 0) {
        std::int32_t best = 0;
        const bool haveBest = TheHighScores && TheHighScores->GetInt("Arcade/Score00", best);
        Results.newHighScore = MakesNewHighScore(message.rows[0].score, haveBest, best);
    }
    Results.modeId = message.modeId;
    Results.final = true;
    Results.rowCount = rows;
    // Runs over the whole table so that no rows of an earlier match remain: with 3 rows, 0 to 2
    // are copied and the rest blanked.
    for (int i = 0; i < ResultTable::MaxRows; i++) {
        Results.rows[i] = i < rows ? message.rows[i] : ResultRow {};
    }
}

// Only an active host sends anything here; on other machines just the local quit flag is set.
void MatchNetwork::QuitMatch()
{
    if (NetworkInstance && NetworkInstance->IsActive() && NetworkInstance->IsHost()) {
        // The host leaves: the others' matches end without results.
        ResultsMessage message;
        message.final = 0;
        message.clock = NetClock();
        std::uint8_t bytes[ResultsMessage::Size];
        message.Encode(bytes);
        NetworkInstance->SendAll(bytes, ResultsMessage::Size, true);
    }
    Results.quit = true;
}
