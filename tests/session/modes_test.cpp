// The match modes' own rules on the pod world with the player pool: the
// deathmatch's end, the arcade's level objectives, pod respawns, enemy
// balance, end titles and its generated levels, the awards they send, and
// the demonstration's leader and way out.
#include "core/config.h"
#include "session/arcade_game.h"
#include "session/demo_game.h"
#include "session/game_messages.h"
#include "session/result_table.h"
#include "tests/world/crafts/craft_fixture.h"
#include "tests/world/pools/net_fixture.h"
#include "world/brains/robot_craft.h"
#include "world/castles/finale.h"
#include "world/castles/game_castle.h"
#include "world/castles/goal_marker.h"
#include "world/crafts/player_craft.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Puts matches together by hand: a test seats craft from ThePlayerPool straight into TheMatch,
// sets the fields a rule reads, calls that one rule of a mode and checks its result or the global
// Results table. TheMatch, Results and CurrentArcadeLevel outlive a single case, so Seat empties
// the slots before it fills them, and tests that change the other globals put them back
// themselves.
class MatchModes : public CraftWorld {
protected:
    // The pool again, now on the generated archive's castles and finale.
    void SetUp() override
    {
        // The base world comes first. After it the order is fixed by the data: the archive must be
        // open before the assets and the pool are read from it, and a failed ASSERT leaves SetUp
        // at once, so nothing below runs on an archive that did not load.
        CraftWorld::SetUp();
        ASSERT_TRUE(data.Open(TETHERIX_GDT_FILE)) << data.LastError();
        ASSERT_TRUE(assets.Load(data));
        ASSERT_TRUE(ThePlayerPool.Create(data));
        // The demonstration's test feeds mouse buttons through this input as well as keys.
        di->EnableMouse(true);
        GamePlay::LoadMessageStrings();
    }
    void TearDown() override
    {
        // The craft and castles go back to the pool before the base fixture takes its world down.
        Clear();
        CraftWorld::TearDown();
    }
    // The limits the deathmatches and demonstrations of a test read.
    DeathmatchSettings limits;
    // TheMatch.participants in slot order: human or computer, enemy or not, lives.
    struct Seat {
        bool human;
        bool enemy;
        int lives;
    };
    // The function shares its name with the struct and hides it, which is why the type is written
    // "struct Seat" wherever it is used. The list may hold at most MaxParticipants seats, since
    // the slot index is not checked.
    void Seat(const std::vector<struct Seat> &seats)
    {
        // Without this the craft of the case before would be overwritten in their slots and never
        // returned to the pool, and slots past a shorter list would still be occupied.
        Clear();
        int slot = 0;
        for (const struct Seat &s : seats) {
            PlayerPod *p = s.human ? static_cast<PlayerPod *>(ThePlayerPool.TakeHuman("Human"))
                                   : ThePlayerPool.TakeRobot("Robot", 2);
            // An ASSERT here returns from this helper only. The calling test goes on with the
            // slots filled so far, and the failure is still reported.
            ASSERT_NE(p, nullptr);
            p->indigo = s.enemy;
            p->lives = s.lives;
            // The state follows from the lives, so a seat with 0 lives is a craft already down and
            // one with 2 is flying.
            p->state = s.lives > 0 ? PlayerPod::StateFlying : PlayerPod::StateDown;
            // Slots fill from 0 without gaps, so a test can address a craft by its place in the
            // seat list.
            TheMatch.participants[slot++] = p;
        }
    }
    // The loops take each slot by reference, so that setting null empties the slot itself and a
    // second Clear cannot return the same craft twice.
    void Clear()
    {
        for (PlayerPod *&p : TheMatch.participants) {
            ThePlayerPool.ReturnPlayer(p);
            p = nullptr;
        }
        for (GameCastle *&c : TheMatch.castleSlots) {
            ThePlayerPool.Return(c);
            c = nullptr;
        }
        // Tests point these two at objects on their own stack, so they are dropped here and not
        // handed to the pool.
        TheMatch.finale = nullptr;
        TheMatch.goalMarker = nullptr;
    }
    int Occupied() const { return PlayerCount(); }
};

// Names and scores for the seated participants, in slot order.
void Score(const std::vector<std::pair<const char *, float>> &rows)
{
    // Seat must have filled at least as many slots as there are rows, because each one is
    // dereferenced.
    for (std::size_t i = 0; i < rows.size(); i++) {
        std::snprintf(TheMatch.participants[i]->name, PlayerPod::NameLength, "%s", rows[i].first);
        TheMatch.participants[i]->score = rows[i].second;
    }
}

std::vector<std::string> RowNames()
{
    // Reads just the rows that count, so names left over past rowCount cannot affect a comparison.
    std::vector<std::string> names;
    for (int i = 0; i < Results.rowCount; i++) {
        names.push_back(Results.rows[i].name);
    }
    return names;
}

TEST_F(MatchModes, ResultsCarryTheNonEnemiesByScoreHumansFirstOnATie)
{
    // Slot 2 is the enemy, and its 100 points would lead the table if enemies were listed. Slots 0
    // and 1 tie at 5, a human against a robot. Sorted, the remaining scores are 9, 5, 5, 1.
    Seat({ { true, false, 1 }, { false, false, 1 }, { false, true, 1 }, { false, false, 1 },
        { false, false, 1 } });
    Score({ { "Ann", 5.0f }, { "Robot #1", 5.0f }, { "Indigo", 100.0f }, { "Robot #2", 9.0f },
        { "Robot #3", 1.0f } });
    DeathmatchGame match { limits };
    // Results is global; a fresh table keeps rows and flags of an earlier test from meeting the
    // checks below.
    Results = ResultTable {};
    match.Net().SendResults(GameText::EndOppDead, 0);
    // The enemy craft takes no row; Ann before the robot of her score.
    const std::vector<std::string> want = { "Robot #2", "Ann", "Robot #1", "Robot #3" };
    EXPECT_EQ(RowNames(), want);
    EXPECT_STREQ(Results.rows[0].scoreText, "9");
    EXPECT_EQ(Results.rows[1].score, 5.0f);
    EXPECT_EQ(Results.modeId, MatchMode::Deathmatch);
    EXPECT_STREQ(Results.title, GameMessageTexts[GameText::EndOppDead]);
    EXPECT_FALSE(Results.localWinner) << "a robot won";
    EXPECT_FALSE(Results.newHighScore) << "not an arcade result";

    // Ann's 20 now beats the robot's 9. The second send has to build the rows anew from the
    // participants' current scores, and the winner's flag turns with them.
    TheMatch.participants[0]->score = 20.0f;
    match.Net().SendResults(GameText::EndOppDead, 0);
    EXPECT_EQ(RowNames()[0], "Ann");
    EXPECT_TRUE(Results.localWinner) << "the first local human won";
}

TEST_F(MatchModes, ResultsOfAFullTableKeepEightRowsOfBoundedNames)
{
    Seat(std::vector<struct Seat>(MaxParticipants, { false, false, 1 }));
    for (int i = 0; i < MaxParticipants; i++) {
        // Every byte of the name set: no terminator in it.
        std::memset(TheMatch.participants[i]->name, 'A' + i, PlayerPod::NameLength);
        // The score equals the slot, so the table comes out in reverse slot order: row 0 is slot
        // 7, all 'H', and row 7 is slot 0, all 'A'.
        TheMatch.participants[i]->score = float(i);
    }
    DeathmatchGame match { limits };
    match.Net().SendResults(GameText::EndOppDead, 0);
    // Asserted, not expected, because the loop below reads that many rows.
    ASSERT_EQ(Results.rowCount, ResultTable::MaxRows);
    for (int i = 0; i < ResultTable::MaxRows; i++) {
        // Highest first: the last slot's name, cut to 19 characters.
        EXPECT_EQ(std::string(Results.rows[i].name), std::string(19, char('A' + 7 - i))) << i;
    }
}

TEST_F(MatchModes, ResultTitlesFromTheirIndexAndValue)
{
    Seat({ { true, false, 1 } });
    DeathmatchGame match { limits };
    struct Case {
        int title;
        std::uint32_t value;
        std::string want;
    };
    // A value other than 0 is put in front of the text, so 3 gives "3 " and then the title, while
    // 0 adds no number. An index that names no text and NoTitle both give an empty title, and the
    // rows are sent all the same.
    const Case cases[] = {
        { GameText::EndRescue, 3, std::string("3 ") + GameMessageTexts[GameText::EndRescue] },
        { GameText::EndTimeExp, 0, GameMessageTexts[GameText::EndTimeExp] },
        { 200, 0, "" },
        { ResultsMessage::NoTitle, 0, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        match.Net().SendResults(c.title, c.value);
        EXPECT_EQ(std::string(Results.title), c.want);
        EXPECT_EQ(Results.rowCount, 1) << "the rows whatever the title";
    }
    // The log is read after all four sends: the bad index is reported once, by the one send that
    // carried it.
    EXPECT_EQ(log.Count("Results: title 200 names no text\n"), 1);
}

TEST_F(MatchModes, AnArcadeResultMakesANewHighScoreAgainstTheTable)
{
    // The table lives on this test's stack, so the global pointer is saved here and must be put
    // back before the test returns.
    HighScores table;
    HighScores *saved = TheHighScores;
    Seat({ { true, false, 1 } });
    ArcadeGame match;
    struct Case {
        const char *name;
        bool haveBest;
        std::int32_t best;
        float score;
        bool want;
    };
    // The scores lie just either side of the best: 4000.5 is new against 4000, 3999.9 is not.
    // Without a table, 999999 itself is already enough, so the bound belongs to the new scores
    // there; a float holds that number exactly.
    const Case cases[] = {
        { "above the best", true, 4000, 4000.5f, true },
        { "below the best", true, 4000, 3999.9f, false },
        // Without "Arcade/Score00" nothing short of 999999 is new.
        { "no table, an ordinary score", false, 0, 50000.0f, false },
        { "no table, 999999", false, 0, 999999.0f, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The table always holds its rows; a game without one has none.
        TheHighScores = c.haveBest ? &table : nullptr;
        // Written in the cases without a table too, where it has no effect because TheHighScores
        // is null.
        table.SetInt("Arcade/Score00", c.best);
        TheMatch.participants[0]->score = c.score;
        match.Net().SendResults(GameText::EndAllDead, 0);
        EXPECT_EQ(Results.newHighScore, c.want);
        EXPECT_EQ(Results.modeId, MatchMode::Arcade);
    }
    // The loop uses EXPECT and not ASSERT, so this line is reached even when a case fails, and no
    // later test sees a pointer to the dead table.
    TheHighScores = saved;
}

TEST_F(MatchModes, ReceivedResultsLeadOnOrClearTheTable)
{
    Seat({ { true, false, 1 } });
    DeathmatchGame match { limits };
    ResultsMessage final;
    final.final = 1;
    final.titleIndex = GameText::EndTimeExp;
    final.modeId = MatchMode::Deathmatch;
    final.rowCount = 1;
    std::snprintf(final.rows[0].name, sizeof final.rows[0].name, "Host");
    // Set to Stay first, so that the state checked below can only come from the message.
    match.nextState = NextState::Stay;
    match.Net().OnResults(final, 1);
    // Final results lead to the exit picture first; ExitNextState holds where the game goes after
    // it.
    EXPECT_EQ(match.nextState, NextState::ExitPicture);
    EXPECT_EQ(ExitNextState, NextState::FrontEnd);
    EXPECT_STREQ(Results.title, GameMessageTexts[GameText::EndTimeExp]);
    EXPECT_EQ(RowNames(), std::vector<std::string> { "Host" });
    EXPECT_FALSE(Results.localWinner) << "the winner is nobody here";

    // The host left: its title, the front end, and an empty table.
    ResultsMessage left;
    // A message that is not final skips the picture and goes straight to the front end. It sets no
    // title here, so the receiver itself has to choose EndHost, and the "Host" row of the first
    // message must be gone.
    left.final = 0;
    match.nextState = NextState::Stay;
    match.Net().OnResults(left, 1);
    EXPECT_EQ(match.nextState, NextState::FrontEnd);
    EXPECT_STREQ(Results.title, GameMessageTexts[GameText::EndHost]);
    EXPECT_EQ(Results.rowCount, 0);
}

TEST_F(MatchModes, QuitMatchSetsTheQuitFlagTheDemonstrationLeavesNoResults)
{
    Seat({ { false, false, 1 } });
    DeathmatchGame match { limits };
    Results = ResultTable {};
    match.Net().QuitMatch();
    EXPECT_TRUE(Results.quit);
    DemoGame demo { limits };
    demo.Net().SendResults(GameText::EndTimeExp, 0);
    // Makes sure there is a row for Leave to remove; otherwise the checks for an empty table would
    // prove nothing.
    ASSERT_EQ(Results.rowCount, 1);
    demo.Leave();
    Seat({});
    EXPECT_EQ(Results.rowCount, 0);
    EXPECT_EQ(Results.modeId, 0);
    // QuitMatch set this flag above, and it must not survive into the results after the
    // demonstration.
    EXPECT_FALSE(Results.quit);
}

TEST_F(MatchModes, DeathmatchEndsWhenFewerThanTwoHaveLives)
{
    struct Case {
        const char *name;
        std::vector<struct Seat> seats;
        int title;
        std::vector<float> scores; // after the test
    };
    // A title of -1 means that the match goes on. A lone participant plays until its own lives are
    // gone. With three seats the match ends once at most one still has lives: lives of 0, 1, 0 end
    // it and give slot 1 a point, while 0, 0, 0 end it with no point for anyone.
    const Case cases[] = {
        { "one participant with lives", { { true, false, 2 } }, -1, { 0 } },
        { "one participant out of lives", { { true, false, 0 } }, GameText::EndOppDead, { 0 } },
        { "three, two out of lives: the survivor scores",
            { { true, false, 0 }, { false, false, 1 }, { false, false, 0 } }, GameText::EndOppDead,
            { 0, 1, 0 } },
        { "three with lives", { { true, false, 1 }, { false, false, 1 }, { false, false, 3 } }, -1,
            { 0, 0, 0 } },
        { "three, all out", { { true, false, 0 }, { false, false, 0 }, { false, false, 0 } },
            GameText::EndOppDead, { 0, 0, 0 } },
    };
    // One match serves all the cases, so an end found in one must not carry over into the next.
    DeathmatchGame match { limits };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Seat(c.seats);
        // Starts at 7 to show that CheckEnd writes 0 itself, also when the match goes on.
        int value = 7;
        // This call does more than ask: on the end it adds the survivor's point, which the loop
        // below looks for.
        EXPECT_EQ(match.CheckEnd(value), c.title);
        EXPECT_EQ(value, 0);
        for (std::size_t i = 0; i < c.scores.size(); i++) {
            EXPECT_EQ(TheMatch.participants[i]->score, c.scores[i]) << "slot " << i;
        }
    }
    // Without minutes the clock stays at 0 and never runs.
    limits.minutes = 0;
    TheMatch.timeLeft = 0.0f;
    // With the clock at 0 and no time limit, a step of 100 must not push it below 0.
    match.UpdateTimeLeft(100.0f);
    EXPECT_EQ(TheMatch.timeLeft, 0.0f);
    EXPECT_EQ(match.GetTimeLimit(), 0);
}

TEST_F(MatchModes, ScoringSendsItsAwardsToTheOtherMachines)
{
    struct Case {
        const char *name;
        // Both games are passed in, and each case calls the one whose rule it tests. The lambdas
        // capture nothing, which is what lets them convert to this plain function pointer.
        void (*score)(GamePlay &deathmatch, GamePlay &arcade);
        int index;   // the award sent, -1 for none
        bool victim; // whether it names the second participant
    };
    const Case cases[] = {
        { "a craft killed by another",
            [](GamePlay &d, GamePlay &) {
                // The victim comes first and the killer second, so slot 0 is the scorer and slot 1
                // the victim the award names.
                d.PlayerKilled(TheMatch.participants[1], TheMatch.participants[0]);
            },
            GameText::HasKilledPlayer, true },
        { "a craft that killed itself",
            [](GamePlay &d, GamePlay &) {
                // Victim and killer are the same craft, and such a kill must send no award.
                d.PlayerKilled(TheMatch.participants[0], TheMatch.participants[0]);
            },
            -1, false },
        { "a castle destroyed",
            [](GamePlay &, GamePlay &a) { a.OnCastleDestroyed(nullptr, TheMatch.participants[0]); },
            GameText::HasKilledCastle, false },
        { "a prisoner rescued",
            [](GamePlay &, GamePlay &a) { a.PrisonerRescued(TheMatch.participants[0]); },
            GameText::RescuedPrisoner, false },
    };
    RecordingNetwork network;
    DeathmatchGame deathmatch { limits };
    ArcadeGame arcade;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Seat({ { true, false, 3 }, { false, false, 3 } });
        // Cleared after the seating, so that the list holds just what the scoring call sends.
        network.sent.clear();
        c.score(deathmatch, arcade);
        std::vector<RecordingNetwork::Sent> awards;
        for (const RecordingNetwork::Sent &s : network.sent) {
            // The length is tested first, so that the two bytes read after it exist. Messages of
            // other kinds from the same call are passed over, not counted as a fault.
            if (s.bytes.size() >= 6 && (s.bytes[1] & 0x40) && s.bytes[0] == 5) {
                awards.push_back(s);
            }
        }
        // Leaves before awards[0] is touched, as the list is empty in this case.
        if (c.index < 0) {
            EXPECT_TRUE(awards.empty());
            continue;
        }
        // One award to every machine, unreliable.
        ASSERT_EQ(awards.size(), 1u);
        EXPECT_EQ(awards[0].to, 0u);
        EXPECT_FALSE(awards[0].reliable);
        AwardMessage award;
        // Decoding gets the number of texts as its bound, and the award must come through it
        // without a fault before its fields mean anything.
        ASSERT_EQ(
            award.Decode(awards[0].bytes.data(), int(awards[0].bytes.size()), GameText::Count),
            GameMsgFault::None);
        EXPECT_EQ(award.index, c.index);
        EXPECT_EQ(award.scorer, ObjectRefOf(TheMatch.participants[0]));
        // An award that names no victim carries a default ObjectRef.
        EXPECT_EQ(award.victim, c.victim ? ObjectRefOf(TheMatch.participants[1]) : ObjectRef {});
    }
}

TEST_F(MatchModes, ArcadeLevelIsCompleteOnlyWithItsObjectiveMet)
{
    struct Case {
        const char *name;
        int level, levels, castles, enemies;
        float asteroids;
        bool goal;
        bool complete;
    };
    // The first row meets every condition, and each of the next four breaks exactly one of them,
    // so a failure points at its condition. The last row is cleared too, but level 4 of 4 does not
    // complete this way.
    const Case cases[] = {
        { "all cleared", 2, 4, 0, 0, 0.0f, false, true },
        { "a castle left", 2, 4, 1, 0, 0.0f, false, false },
        { "an enemy left", 2, 4, 0, 1, 0.0f, false, false },
        { "asteroids still to survive", 2, 4, 0, 0, 12.0f, false, false },
        { "the goal marker bound", 2, 4, 0, 0, 0.0f, true, false },
        { "the last level never", 4, 4, 0, 0, 0.0f, false, false },
    };
    ArcadeGame arcade;
    LocalCastle *castle = ThePlayerPool.TakeCastle("Castle");
    ASSERT_NE(castle, nullptr);
    GoalMarker marker;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The counters are written directly, without loading a level. Each case sets all of them,
        // so nothing is left from the row before.
        arcade.levelCount = c.levels;
        CurrentArcadeLevel = c.level;
        arcade.castlesRemaining = c.castles;
        arcade.enemiesRemaining = c.enemies;
        arcade.asteroidTimer = c.asteroids;
        // The marker itself stays in TheMatch throughout; it is the castle bound to it that holds
        // the level open.
        marker.castle = c.goal ? castle : nullptr;
        TheMatch.goalMarker = &marker;
        EXPECT_EQ(arcade.LevelComplete(), c.complete);
    }
    // Unbound first, so that the marker does not keep a pointer to a castle that is back in the
    // pool.
    marker.castle = nullptr;
    ThePlayerPool.Return(castle);
}

TEST_F(MatchModes, ASatelliteClearsTheFirstLevelOnly)
{
    ArcadeGame arcade;
    arcade.levelCount = 3;
    // Bare pods on the stack, outside the match's tables: the rule under test goes by their kind.
    Pod satellite, cargo;
    satellite.kind = SatelliteKind;
    cargo.kind = CargoPodKind;
    for (int level : { 1, 2 }) {
        SCOPED_TRACE(level);
        CurrentArcadeLevel = level;
        arcade.castlesRemaining = 1;
        // The cargo pod goes first, while the counter is still 1, so a wrong count for it would
        // show at once. The satellite then takes the counter to 0 on level 1 and leaves it at 1 on
        // level 2.
        arcade.PodDestroyed(&cargo, nullptr);
        EXPECT_EQ(arcade.castlesRemaining, 1);
        arcade.PodDestroyed(&satellite, nullptr);
        EXPECT_EQ(arcade.castlesRemaining, level == 1 ? 0 : 1);
        EXPECT_EQ(arcade.LevelComplete(), level == 1);
    }
}

TEST_F(MatchModes, PodsRespawnOnlyOnTheLastLevel)
{
    struct Case {
        const char *name;
        int level;
        int bombs, solars;
        bool respawns;
        int kind;
    };
    // The last level wants at least one bomb pod and two solar panels alive. Bombs are looked at
    // first: with 0 and 0 a bomb pod comes back, with 1 and 1 a solar panel, with 1 and 2 nothing.
    const Case cases[] = {
        { "an earlier level", 2, 0, 0, false, -1 },
        { "no bomb pod alive", 3, 0, 0, true, BombPodKind },
        { "one solar panel", 3, 1, 1, true, SolarPanelKind },
        { "enough of both", 3, 1, 2, false, -1 },
    };
    ArcadeGame arcade;
    arcade.levelCount = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CurrentArcadeLevel = c.level;
        arcade.livePods[BombPodKind] = std::uint16_t(c.bombs);
        arcade.livePods[SolarPanelKind] = std::uint16_t(c.solars);
        Quaternion placement;
        // Turned away from the identity beforehand, so that the check below shows RespawnPod
        // setting it.
        placement.RotateX(1.0f);
        int kind = -1;
        EXPECT_EQ(arcade.RespawnPod(placement, kind), c.respawns);
        // A refusal leaves the kind at the -1 it came in with.
        EXPECT_EQ(kind, c.kind);
        if (c.respawns) {
            EXPECT_EQ(placement, Quaternion::Identity);
        }
    }
}

TEST_F(MatchModes, APlayerKilledLeavesNoMoreEnemiesFlyingThanPlayers)
{
    struct Case {
        const char *name;
        int enemies, survivors;
        int enemiesLeft;
    };
    // With three enemies and one survivor, slot 0 is the victim, slot 1 the survivor and slots 2
    // to 4 the enemies. Two enemies have to go, slots 2 and 3, and slot 4 stays.
    const Case cases[] = {
        { "three enemies, one survivor", 3, 1, 1 },
        { "one enemy, one survivor", 1, 1, 1 },
        { "two enemies, no survivor", 2, 0, 0 },
    };
    ArcadeGame arcade;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Seated without lives, hence down, so the victim does not count among the players that
        // the enemies are measured against.
        std::vector<struct Seat> seats { { true, false, 0 } }; // the victim
        for (int i = 0; i < c.survivors; i++) {
            // Survivors are robots on the players' side: the balance counts those too, not just
            // humans.
            seats.push_back({ false, false, 2 });
        }
        for (int i = 0; i < c.enemies; i++) {
            seats.push_back({ false, true, 1 });
        }
        Seat(seats);
        // The first enemy's slot follows the victim and the survivors, so in the first case the
        // killer is slot 2 and is itself one of those removed.
        PlayerPod *killer = TheMatch.participants[1 + c.survivors];
        arcade.PlayerKilled(TheMatch.participants[0], killer);
        EXPECT_EQ(arcade.FlyingEnemyCount(), c.enemiesLeft);
        // The victim keeps its slot; only enemies leave. In the first case 1 + 1 + 1 = 3 of the
        // five stay.
        EXPECT_EQ(Occupied(), 1 + c.survivors + c.enemiesLeft);
        // The enemies go in slot order: the last ones stay.
        if (c.enemiesLeft > 0) {
            EXPECT_NE(TheMatch.participants[1 + c.survivors + c.enemies - 1], nullptr);
        }
    }
}

TEST_F(MatchModes, TheCampaignEndsByTheFinaleOrWhenEveryoneIsOut)
{
    struct Case {
        const char *name;
        bool finale;
        Finale::State state;
        bool castleDead;
        int playerLives, allyLives;
        int title;
    };
    // With a finale, victory needs both a dead castle and a finale that is Done, and defeat needs
    // the allies out as well as the humans. Without one, the humans alone decide: an ally with a
    // life left does not keep the campaign going.
    const Case cases[] = {
        { "castles and finale destroyed", true, Finale::Done, true, 1, 1, GameText::EndIndigo },
        { "a castle still standing", true, Finale::Done, false, 1, 1, -1 },
        { "the finale still exploding", true, Finale::Exploding, true, 1, 1, -1 },
        { "everyone out, finale walking", true, Finale::Walking, false, 0, 0,
            GameText::EndAllDead },
        { "an ally still flying", true, Finale::Walking, false, 0, 1, -1 },
        { "no finale: the humans out", false, Finale::Free, false, 0, 1, GameText::EndAllDead },
        { "no finale: a human with lives", false, Finale::Free, false, 1, 0, -1 },
    };
    ArcadeGame arcade;
    Finale finale;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The enemy in slot 2 always has a life, so the cases that end with everyone out also show
        // that enemies do not count there.
        Seat({ { true, false, c.playerLives }, { false, false, c.allyLives }, { false, true, 1 } });
        // Taken anew for each case, after Seat, because Seat's Clear has just returned the castle
        // of the case before to the pool.
        LocalCastle *castle = ThePlayerPool.TakeCastle("Castle");
        ASSERT_NE(castle, nullptr);
        castle->state = c.castleDead ? GameCastle::Dead : GameCastle::Alive;
        TheMatch.castleSlots[0] = castle;
        finale.state = c.state;
        TheMatch.finale = c.finale ? &finale : nullptr;
        // Starts at 5, so that the 0 checked below must have been written by CheckEnd.
        int value = 5;
        EXPECT_EQ(arcade.CheckEnd(value), c.title);
        EXPECT_EQ(value, 0);
    }
    finale.state = Finale::Free;
}

TEST_F(MatchModes, EveryGeneratedLevelLoadsAndStarts)
{
    ArcadeGame arcade;
    arcade.Load(data);
    EXPECT_EQ(arcade.levelCount, 5);
    EXPECT_FALSE(log.Has("failed to load")) << log.Text();
    for (int n = 1; n <= arcade.levelCount; n++) {
        SCOPED_TRACE(n);
        // Castles and robots of the level before would otherwise be counted along with this one's.
        Clear();
        arcade.SetLevel(n);
        const LevelLayout &layout = *arcade.level;
        // A level may place its players by either list, but one of the two must hold something.
        EXPECT_FALSE(layout.starts.empty() && layout.ringStarts.empty());
        EXPECT_EQ(arcade.OnLastLevel(), n == arcade.levelCount);
        arcade.StartCounters(layout);
        arcade.SpawnCastles(false);
        arcade.SpawnLevelRobots();
        int castles = 0, enemies = 0;
        for (GameCastle *c : TheMatch.castleSlots) {
            castles += c != nullptr;
        }
        for (PlayerPod *p : TheMatch.participants) {
            // The null test comes first because most slots may be empty. Enemies of a level start
            // with a single life, and one with any other number would be missing from this sum.
            enemies += p && p->IsIndigo() && p->lives == 1;
        }
        // A layout may list more castles than there are slots, so the expected number is capped.
        // The enemies below are capped the same way, and with no player seated here they have all
        // the participant slots to themselves.
        EXPECT_EQ(castles, std::min<int>(int(layout.castles.size()), MaxCastles));
        EXPECT_EQ(enemies, std::min<int>(int(layout.enemyStarts.size()), MaxParticipants));
        EXPECT_EQ(arcade.castlesRemaining, int(layout.castles.size()));
        // The asteroid timer starts at 60 on a level with asteroid groups and at 0 on one without,
        // where it cannot hold the level open.
        EXPECT_EQ(arcade.asteroidTimer, layout.asteroidGroups.empty() ? 0.0f : 60.0f);
        // The last level does not end by its objective, only by its finale.
        arcade.castlesRemaining = arcade.enemiesRemaining = 0;
        arcade.asteroidTimer = 0.0f;
        EXPECT_EQ(arcade.LevelComplete(), n < arcade.levelCount);
    }
    // Clear does not touch the capsules, so those that the levels left are returned here. The
    // slots are emptied by hand, which is why the count has to be set to 0 as well.
    for (RescueCapsule *&c : TheMatch.capsules) {
        ThePlayerPool.ReturnCapsule(c);
        c = nullptr;
    }
    TheMatch.capsules.count = 0;
    // A global that later tests read too.
    CurrentArcadeLevel = 0;
}

TEST_F(MatchModes, TheGlobeShowsTheArcadesCastlesWithTheirShields)
{
    ArcadeGame arcade;
    arcade.Load(data);
    ASSERT_TRUE(arcade.Enter());
    FrameTime = 1.0f / 60.0f;
    // One update between entering and looking, so that the view reflects the level that was just
    // entered.
    arcade.Update();
    int castles = 0, shields = 0;
    for (GameCastle *c : TheMatch.castleSlots) {
        castles += c && c->health > 0.0f;
        shields += c && c->health > 0.0f && c->shield;
    }
    // With no castle at all, both comparisons below would hold as 0 against 0.
    ASSERT_GT(castles, 0) << "the first level has a castle";
    const HudView &v = arcade.HudViewNow();
    int castleBlips = 0, rings = 0;
    for (int i = 0; i < v.blipCount; i++) {
        const HudView::Blip &b = v.blips[i];
        // A shield is a blip of its own, a ring, beside the blip of its castle. A shielded castle
        // therefore adds one to each count.
        rings += b.ring;
        castleBlips += !b.ring && b.shape == BlipCraft;
    }
    EXPECT_EQ(castleBlips, castles);
    EXPECT_EQ(rings, shields);
    arcade.Leave();
    CurrentArcadeLevel = 0;
}

// ChooseLeader is static and works on a plain array, so this test needs no world and no fixture.
TEST(DemoLeader, TheMostPodsLeadsTheFirstOnATie)
{
    struct Case {
        const char *name;
        std::vector<int> scores;
        int current, leader;
    };
    // The craft in view has no advantage in a tie: with 3, 1, 3 and slot 1 in view, slot 0 leads.
    // The current one is kept only when nobody has scored or nobody is there.
    const Case cases[] = {
        { "a clear leader", { 1, 4, 2 }, 0, 1 },
        { "a tie goes to the first", { 3, 1, 3 }, 1, 0 },
        { "all nothing keeps the view", { 0, 0, 0, 0 }, 2, 2 },
        { "no participants", {}, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // For the empty list data() may be null, so the count of 0 has to be what keeps the array
        // from being read.
        EXPECT_EQ(
            DemoGame::ChooseLeader(c.scores.data(), int(c.scores.size()), c.current), c.leader);
    }
}

TEST_F(MatchModes, TheDemonstrationsLimitsAndItsWayOutOnARelease)
{
    DemoGame demo { limits };
    EXPECT_EQ(demo.GetLives(), 5);
    EXPECT_EQ(demo.GetOpponents(), 4);
    EXPECT_EQ(demo.GetTimeLimit(), 3);
    EXPECT_EQ(demo.GetLevel(), 4);
    // A bare craft leads with nothing.
    PlayerPod *robot = ThePlayerPool.TakeRobot("Robot", 3);
    ASSERT_NE(robot, nullptr);
    EXPECT_EQ(DemoGame::LeaderScore(*robot), 0);
    ThePlayerPool.ReturnPlayer(robot);

    constexpr std::uint8_t ScanA = 0x1E;
    struct Step {
        const char *name;
        int key;   // 1 down, 0 up
        int mouse; // 1 down, 0 up, -1 nothing
        bool leaves;
    };
    // The steps build on one another and must stay in this order, since a key or button remains
    // down until a step lifts it. A release counts for one update: the "nothing" step right after
    // it must already report none.
    const Step steps[] = {
        { "a key goes down", 1, -1, false },
        { "held", -1, -1, false },
        { "the key goes up", 0, -1, true },
        { "nothing", -1, -1, false },
        { "a button goes down", -1, 1, false },
        { "the button goes up", -1, 0, true },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.key >= 0) {
            backend.Key(ScanA, s.key == 1);
        }
        if (s.mouse >= 0) {
            backend.MouseButton(0, s.mouse == 1);
        }
        // One update for each step, after its events are queued, because a release is the change
        // between two updates.
        di->Update();
        EXPECT_EQ(DemoGame::AnyReleased(), s.leaves);
    }
}

} // namespace
