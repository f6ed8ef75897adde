// Plugs the sound and music records into the game-data payload factory.
#include "sound/sound_records.h"

#include "core/gamedata.h"
#include "sound/sample.h"
#include "sound/wave_stream.h"

namespace {

// A music item's payload: the stream its record names.
class MusicPayload : public Payload {
public:
    bool Read(File &file) override { return stream.ReadRecord(file); }
    bool Write(File &file) override { return stream.WriteRecord(file); }
    void *Object() override { return &stream; }
    const void *Tag() const override { return &PayloadTag<WaveStream>; }

    WaveStream stream;
};

std::unique_ptr<Payload> MakeMusicPayload()
{
    return std::make_unique<MusicPayload>();
}

} // namespace

void RegisterSoundRecords()
{
    GameData::RegisterPayload(NodeType::Sound, MakePayload<Sample>);
    GameData::RegisterPayload(NodeType::Music, MakeMusicPayload);
}
