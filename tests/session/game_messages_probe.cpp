// Prints the game messages of a networked match, built from fixed inputs,
// one per line as "<name> <hex bytes>", for game_messages_fixture.py to read
// with Python's struct apart from the game's code. "largest" prints every
// piece of the largest world's Setup and Level.
#include "session/game_messages.h"
#include "session/result_table.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Each byte becomes two hex digits with no separator, so a message of n bytes gives 2n digits. The
// length is taken as given, so it must not exceed what the buffer holds.
void Print(const char *name, const std::uint8_t *bytes, int length)
{
    std::printf("%s ", name);
    for (int i = 0; i < length; i++) {
        std::printf("%02x", bytes[i]);
    }
    std::printf("\n");
}

// Turns each piece the writer hands over into one output line. The pieces of one world share a
// name, so a reader tells them apart by their order.
class PrintingSink : public WorldPieceSink {
public:
    explicit PrintingSink(const char *name)
        : name_(name)
    {
    }
    void Piece(const std::uint8_t *message, int length) override { Print(name_, message, length); }

private:
    // Borrowed, not copied: the text must outlive the sink, as the string literals passed in main
    // do.
    const char *name_;
};

// The inputs the script knows too.
WorldPodEntry Pod(int i)
{
    WorldPodEntry p;
    p.kind = static_cast<std::uint16_t>(1 + i % 13);
    // Pod 1 has health exactly 0. The others run from 0.5 to 0.99 and start over every 50 pods, so
    // pods 0 and 50 both have 0.5.
    p.health = i == 1 ? 0.0f : 0.5f + 0.01f * float(i % 50);
    p.place = { 0.5f, 0.5f, -0.5f, 0.5f };
    p.orientation = { 0.0f, 0.6f, 0.0f, 0.8f };
    // The x component grows with the index, so pods whose kind and health repeat still differ.
    p.velocity = { 0.001f * float(i), -0.002f, 0.25f };
    return p;
}

WorldAsteroidEntry Asteroid(int i)
{
    WorldAsteroidEntry a;
    a.sizeClass = static_cast<std::uint16_t>(i % 3);
    a.angularVelocity = { 0.01f, -0.02f, 0.0001f * float(i) };
    a.orbit = { 0.8f, 0.0f, 0.6f, 0.0f };
    return a;
}

Quaternion Capsule(int i)
{
    return { 1.0f, 0.0f, 0.0f, 0.01f * float(i) };
}

void PrintWorld(const char *setupName, const char *levelName, int pods, int asteroids, int capsules)
{
    std::vector<WorldPodEntry> p;
    std::vector<WorldAsteroidEntry> a;
    std::vector<Quaternion> c;
    for (int i = 0; i < pods; i++) {
        p.push_back(Pod(i));
    }
    for (int i = 0; i < asteroids; i++) {
        a.push_back(Asteroid(i));
    }
    for (int i = 0; i < capsules; i++) {
        c.push_back(Capsule(i));
    }
    // Holds pointers into the three vectors, so they are filled completely first and must not grow
    // until both writers below have run.
    WorldLists lists { p.data(), pods, a.data(), asteroids, c.data(), capsules };
    SetupHead head;
    head.startPlace = { 0.0f, 1.0f, 0.0f, 0.0f };
    head.startOrientation = { 0.5f, 0.5f, 0.5f, 0.5f };
    head.mode = 3;
    head.minutes = 3;
    head.level = 2;
    head.lives = 5;
    head.skyPhase = 1.25f;
    PrintingSink setup(setupName);
    WriteSetupPieces(head, lists, 12.5f, setup);
    LevelHead level;
    level.level = 7;
    level.flags = WorldLayout::LastLevelBit;
    PrintingSink levels(levelName);
    WriteLevelPieces(level, lists, 12.5f, levels);
}

} // namespace

int main(int argc, char **argv)
{
    // This branch returns early, so "largest" leaves out the signals, award, finale and results
    // lines.
    if (argc > 1 && std::strcmp(argv[1], "largest") == 0) {
        PrintWorld("setup", "level", 256, 224, 10);
        return 0;
    }
    PrintWorld("setup", "level", 3, 2, 2);
    // One buffer serves all the messages below, which works because each is printed before the
    // next is encoded.
    std::uint8_t bytes[kMaxPayload];
    for (int type : { 2, 50, 51 }) {
        char name[16];
        std::snprintf(name, sizeof name, "signal%d", type);
        // The order in which the arguments are evaluated does not matter: Print reads the bytes
        // only after BuildSignal has filled them and returned the length.
        Print(name, bytes, BuildSignal(bytes, type, 12.5f));
    }
    AwardMessage award;
    award.scorer = { 2, 7 };
    award.victim = { 4, 9 };
    award.index = 12;
    Print("award", bytes, award.Encode(bytes, 12.5f));
    FinaleCastlesMessage castles;
    // The middle id is skipped on purpose, so its default value shows up in the output between 11
    // and 13.
    castles.ids[0] = 11;
    castles.ids[2] = 13;
    Print("finale40", bytes, castles.Encode(bytes, 12.5f));
    FinalePlacementMessage placement;
    placement.place = { 0.5f, -0.5f, 0.5f, -0.5f };
    placement.angle = 2.5f;
    Print("finale41", bytes, placement.Encode(bytes, 12.5f));
    FinaleExplodeMessage explode;
    explode.destroyer = { 2, 7 };
    Print("finale42", bytes, explode.Encode(bytes, 12.5f));
    ResultsMessage results;
    results.clock = 12.5f;
    results.final = 0;
    results.titleIndex = ResultsMessage::NoTitle;
    results.Encode(bytes);
    // This message takes its time from the clock field instead of an argument, and its printed
    // length is the constant Size.
    Print("results_quit", bytes, ResultsMessage::Size);
    return 0;
}
