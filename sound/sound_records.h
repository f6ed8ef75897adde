// The archive's sound records: the start-up registers their readers with the
// game-data payload factory before the archive opens. Sound items ("SND1")
// load as Sample, music items ("MUS1") as WaveStream.
#pragma once

void RegisterSoundRecords();
