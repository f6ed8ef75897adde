// gdtbuild: packs the sources in content/ into the game-data archive.
//
//   gdtbuild CONTENT_DIR OUTPUT.gdt
//
// Each content step below reads one kind of source and adds its items to the
// tree; the archive is written with the same record writers the game reads
// with. A later record type adds one step (and its sources to content/).
// The music step also writes the WAV file of each piece beside the archive.
// On any error the step names the file and line, and no archive is left;
// so it is when the archive lacks an item that contents.txt lists.
#include "core/file.h"
#include "core/gamedata.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/text.h"
#include "sound/sample.h"
#include "sound/sound_records.h"
#include "sound/sound_system.h"
#include "sound/wave_stream.h"
#include "tools/gdt/effects_content.h"
#include "tools/gdt/graphics_content.h"
#include "tools/gdt/level_content.h"
#include "tools/gdt/listed_contents.h"
#include "tools/gdt/movie_content.h"
#include "tools/gdt/source_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The folder the archive goes to; files the archive names (the music) go
// beside it.
std::string OutputFolder;

// strings.txt: a "languages" line naming every column (the first is the one
// every key must have), then lines of Key "text" or Key.Language "text".
// Languages without their own text repeat the first language's.
bool AddStrings(GameData &data, const std::string &dir)
{
    Source src { dir + "/strings.txt" };
    StringTable table;
    // Per entry and language: whether the source gave that text.
    std::vector<std::vector<bool>> given;
    bool read = ForEachLine(src, [&](const std::string &s) {
        std::size_t i = 0;
        std::string head = Word(s, i);
        if (head == "languages") {
            if (table.LanguageCount() > 0) {
                return src.Error("the languages are already named");
            }
            for (std::string name = Word(s, i); !name.empty(); name = Word(s, i)) {
                if (table.AddLanguage(name.c_str()) < 0) {
                    return src.Error("bad or repeated language", name);
                }
            }
            if (table.LanguageCount() == 0) {
                return src.Error("no languages named");
            }
            return true;
        }
        if (table.LanguageCount() == 0) {
            return src.Error("the languages line must come first");
        }
        std::string key = head;
        int language = 0;
        std::size_t dot = head.find('.');
        if (dot != std::string::npos) {
            key = head.substr(0, dot);
            std::string name = head.substr(dot + 1);
            language = -1;
            for (int l = 0; l < table.LanguageCount(); l++) {
                if (SameText(table.LanguageName(l), name.c_str())) {
                    language = l;
                }
            }
            if (language < 0) {
                return src.Error("unknown language", name);
            }
        }
        if (key.empty() || key.size() > StringTable::MaxKey) {
            return src.Error("a key must have 1 to 15 characters", key);
        }
        std::string text;
        if (!QuotedText(src, s, i, text) || !OnlyBlanksLeft(src, s, i)) {
            return false;
        }
        if (text.size() > StringTable::MaxText) {
            return src.Error("a text may have at most 1023 characters");
        }
        int entry = -1;
        for (int e = 0; e < table.KeyCount(); e++) {
            if (SameText(table.Key(e), key.c_str())) {
                entry = e;
            }
        }
        if (entry < 0) {
            if (language != 0) {
                return src.Error("a key's first-language text must come first", key);
            }
            entry = table.AddEntry(key.c_str());
            given.emplace_back(static_cast<std::size_t>(table.LanguageCount()), false);
        } else if (given[entry][language]) {
            return src.Error("repeated text", head);
        }
        table.SetText(entry, language, text.c_str());
        given[entry][language] = true;
        return true;
    });
    if (!read) {
        return false;
    }
    for (int e = 0; e < table.KeyCount(); e++) {
        for (int l = 1; l < table.LanguageCount(); l++) {
            if (!given[e][l]) {
                table.SetText(e, l, table.Text(e, 0));
            }
        }
    }
    DataNode *section = data.FindSection(NodeType::StringSection);
    DataNode *item = section ? section->AddChild(NodeType::StringTable, "Strings") : nullptr;
    StringTable *payload = item ? item->Object<StringTable>() : nullptr;
    if (!payload) {
        return src.Error("the string table item cannot be made");
    }
    *payload = std::move(table);
    Log::Printf(
        "gdtbuild: %d strings in %d languages\n", payload->KeyCount(), payload->LanguageCount());
    return true;
}

bool Number(const Source &src, const std::string &word, float &out)
{
    // A colour part is a number from 0 to 1.
    double v = 0;
    bool ok = Real(src, word, 0.0, 1.0, v);
    out = float(v);
    return ok;
}

// colors.txt: lines of Name red green blue alpha.
bool AddColors(GameData &data, const std::string &dir)
{
    Source src { dir + "/colors.txt" };
    DataNode *section = data.FindSection(NodeType::ColorSection);
    int count = 0;
    bool read = ForEachLine(src, [&](const std::string &s) {
        std::size_t i = 0;
        std::string name = Word(s, i);
        if (!ItemName(src, name)) {
            return false;
        }
        float v[4];
        for (float &part : v) {
            if (!Number(src, Word(s, i), part)) {
                return false;
            }
        }
        if (!OnlyBlanksLeft(src, s, i)) {
            return false;
        }
        DataNode *item = section ? section->AddChild(NodeType::Color, name.c_str()) : nullptr;
        Color *color = item ? item->Object<Color>() : nullptr;
        if (!color) {
            return src.Error("repeated colour", name);
        }
        *color = Color { v[0], v[1], v[2], v[3] };
        count++;
        return true;
    });
    if (!read) {
        return false;
    }
    Log::Printf("gdtbuild: %d colours\n", count);
    return true;
}

// ---------------------------------------------------------------------------
// Sounds and music, synthesised.

constexpr double Pi = 3.14159265358979323846;

// The same noise on every machine: a 32-bit linear congruential generator
// seeded by the sound's name, giving values in -1..1.
struct Noise {
    std::uint32_t state;
    explicit Noise(const std::string &name)
        : state(2166136261u)
    {
        for (char c : name) {
            state = (state ^ std::uint8_t(c)) * 16777619u;
        }
    }
    double Next()
    {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 23) - 1.0;
    }
};

// One-pole low-pass filtered noise at a cutoff, scaled back to about -1..1.
std::vector<double> FilteredNoise(Noise &noise, std::size_t n, double cutoff, int rate)
{
    double a = 1.0 - std::exp(-2.0 * Pi * cutoff / rate);
    std::vector<double> out(n);
    double y = 0.0, peak = 1e-9;
    for (std::size_t i = 0; i < n; i++) {
        y += a * (noise.Next() - y);
        out[i] = y;
        peak = std::max(peak, std::fabs(y));
    }
    for (double &v : out) {
        v /= peak;
    }
    return out;
}

// The shape's wave, peak about 1, over n frames at a rate.
bool Synthesise(const Source &src, const std::string &name, const std::string &shape, double f0,
    double f1, int rate, std::size_t n, std::vector<double> &out)
{
    out.assign(n, 0.0);
    const double seconds = double(n) / rate;
    // A fade-in of 5 ms and an exponential fade-out that ends near silence,
    // so that a one-shot neither clicks at its start nor at its end.
    auto envelope = [&](std::size_t i, double decay) {
        double t = double(i) / rate;
        double in = std::min(1.0, t / 0.005);
        double left = double(n - i) / rate;
        double tail = std::min(1.0, left / 0.01);
        return in * tail * std::exp(-decay * t / seconds);
    };
    Noise noise(name);
    if (shape == "tone" || shape == "blip") {
        for (std::size_t i = 0; i < n; i++) {
            double phase = 2.0 * Pi * f0 * double(i) / rate;
            double v = shape == "tone" ? std::sin(phase) : (std::sin(phase) >= 0.0 ? 0.6 : -0.6);
            out[i] = v * envelope(i, shape == "tone" ? 3.0 : 6.0);
        }
    } else if (shape == "sweep") {
        double phase = 0.0;
        for (std::size_t i = 0; i < n; i++) {
            double f = f0 + (f1 - f0) * double(i) / double(n);
            phase += 2.0 * Pi * f / rate;
            out[i] = std::sin(phase) * envelope(i, 1.5);
        }
    } else if (shape == "noise") {
        std::vector<double> wave = FilteredNoise(noise, n, f0, rate);
        for (std::size_t i = 0; i < n; i++) {
            out[i] = wave[i] * envelope(i, 5.0);
        }
    } else if (shape == "hum") {
        // Whole periods of the lowest partial make the end meet the start.
        double cycles = std::max(1.0, std::round(f0 * seconds));
        double f = cycles / seconds;
        for (std::size_t i = 0; i < n; i++) {
            double phase = 2.0 * Pi * f * double(i) / rate;
            out[i] = (0.6 * std::sin(phase) + 0.25 * std::sin(2.0 * phase)
                + 0.15 * std::sin(3.0 * phase));
        }
    } else if (shape == "roar") {
        // The tenth after the end is blended into the start.
        std::size_t blend = n / 10;
        std::vector<double> wave = FilteredNoise(noise, n + blend, f0, rate);
        for (std::size_t i = 0; i < n; i++) {
            out[i] = wave[i];
            if (i < blend) {
                double w = double(i) / double(blend);
                out[i] = wave[i] * w + wave[n + i] * (1.0 - w);
            }
            out[i] *= 0.8;
        }
    } else {
        return src.Error("unknown shape", shape);
    }
    return true;
}

// sounds.txt: lines of Name bits rate seconds shape f0 f1 volume.
bool AddSounds(GameData &data, const std::string &dir)
{
    Source src { dir + "/sounds.txt" };
    DataNode *section = data.FindSection(NodeType::SoundSection);
    int count = 0;
    bool read = ForEachLine(src, [&](const std::string &s) {
        std::size_t i = 0;
        std::string name = Word(s, i);
        if (!ItemName(src, name)) {
            return false;
        }
        int bits = 0, rate = 0;
        double seconds = 0, f0 = 0, f1 = 0, volume = 0;
        std::string shape;
        if (!Integer(src, Word(s, i), 8, 16, bits)
            || !Integer(src, Word(s, i), Sample::MinRate, 48000, rate)
            || !Real(src, Word(s, i), 0.01, 10.0, seconds) || (shape = Word(s, i)).empty()
            || !Real(src, Word(s, i), 0.0, 10000.0, f0) || !Real(src, Word(s, i), 0.0, 10000.0, f1)
            || !Real(src, Word(s, i), 0.0, 1.0, volume) || !OnlyBlanksLeft(src, s, i)) {
            return false;
        }
        if (bits != 8 && bits != 16) {
            return src.Error("a sound has 8 or 16 bits");
        }
        auto frames = static_cast<std::size_t>(std::lround(seconds * rate));
        std::vector<double> wave;
        if (!Synthesise(src, name, shape, f0, f1, rate, frames, wave)) {
            return false;
        }
        DataNode *item = section ? section->AddChild(NodeType::Sound, name.c_str()) : nullptr;
        Sample *sample = item ? item->Object<Sample>() : nullptr;
        if (!sample) {
            return src.Error("repeated sound", name);
        }
        sample->CreateSilent(FormatCode(bits, 1), rate, std::uint32_t(frames));
        for (std::size_t f = 0; f < frames; f++) {
            double v = std::clamp(wave[f], -1.0, 1.0);
            if (bits == 8) {
                sample->data[f] = std::uint8_t(std::lround(128.0 + v * 127.0));
            } else {
                auto u = std::uint16_t(std::int16_t(std::lround(v * 32000.0)));
                sample->data[2 * f] = std::uint8_t(u & 0xFF);
                sample->data[2 * f + 1] = std::uint8_t(u >> 8);
            }
        }
        sample->SetVolume(float(volume));
        count++;
        return true;
    });
    if (!read) {
        return false;
    }
    Log::Printf("gdtbuild: %d sounds\n", count);
    return true;
}

void Put16(std::vector<std::uint8_t> &v, std::uint32_t x)
{
    v.push_back(std::uint8_t(x & 0xFF));
    v.push_back(std::uint8_t((x >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t> &v, std::uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// Writes a 16-bit stereo 22050 Hz PCM WAV file of the given frames.
bool WriteWave(const std::string &path, const std::vector<std::int16_t> &interleaved)
{
    const std::uint32_t bytes = std::uint32_t(interleaved.size() * 2);
    std::vector<std::uint8_t> file;
    file.reserve(44 + bytes);
    file.insert(file.end(), { 'R', 'I', 'F', 'F' });
    Put32(file, 36 + bytes);
    file.insert(file.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    Put32(file, 16);
    Put16(file, 1);         // PCM
    Put16(file, 2);         // channels
    Put32(file, 22050);     // frames per second
    Put32(file, 22050 * 4); // bytes per second
    Put16(file, 4);         // bytes per frame
    Put16(file, 16);        // bits
    file.insert(file.end(), { 'd', 'a', 't', 'a' });
    Put32(file, bytes);
    for (std::int16_t v : interleaved) {
        Put16(file, std::uint16_t(v));
    }
    File out;
    return out.OpenWrite(path.c_str())
        && out.Write(file.data(), int(file.size())) == int(file.size());
}

// A piece of music: one soft note per beat, alternately more to the left and
// to the right, over the bar's first note an octave down. Every note fades
// in and out within its time, so the piece loops without a seam.
std::vector<std::int16_t> Compose(const std::vector<int> &notes, int bpm)
{
    constexpr int rate = 22050;
    const std::size_t beat = std::size_t(rate) * 60 / std::size_t(bpm);
    const std::size_t frames = beat * notes.size();
    std::vector<double> left(frames, 0.0), right(frames, 0.0);
    auto pitch = [](int semitones) { return 110.0 * std::pow(2.0, semitones / 12.0); };
    auto add = [&](std::size_t start, std::size_t length, double f, double level, double pan) {
        for (std::size_t i = 0; i < length && start + i < frames; i++) {
            double t = double(i) / rate;
            double in = std::min(1.0, t / 0.02);
            double tail = std::min(1.0, double(length - i) / (0.05 * rate));
            double env = in * tail * std::exp(-2.0 * t / (double(length) / rate));
            double phase = 2.0 * Pi * f * t;
            double v = level * env * (std::sin(phase) + 0.3 * std::sin(2.0 * phase));
            left[start + i] += v * (1.0 - pan);
            right[start + i] += v * pan;
        }
    };
    for (std::size_t n = 0; n < notes.size(); n++) {
        add(n * beat, beat, pitch(notes[n]), 0.35, n % 2 ? 0.7 : 0.3);
        if (n % 4 == 0) {
            add(n * beat, beat * 4, pitch(notes[n] - 12), 0.3, 0.5);
        }
    }
    std::vector<std::int16_t> out(frames * 2);
    for (std::size_t i = 0; i < frames; i++) {
        out[2 * i] = std::int16_t(std::lround(std::clamp(left[i], -1.0, 1.0) * 30000.0));
        out[2 * i + 1] = std::int16_t(std::lround(std::clamp(right[i], -1.0, 1.0) * 30000.0));
    }
    return out;
}

// music.txt: lines of Name file bpm notes...; each piece's WAV file is
// written beside the archive.
bool AddMusic(GameData &data, const std::string &dir)
{
    Source src { dir + "/music.txt" };
    DataNode *section = data.FindSection(NodeType::MusicSection);
    int count = 0;
    bool read = ForEachLine(src, [&](const std::string &s) {
        std::size_t i = 0;
        std::string name = Word(s, i);
        std::string file = Word(s, i);
        if (!ItemName(src, name)) {
            return false;
        }
        // The game opens only plain names of up to 46 characters.
        if (file.empty() || file.size() > SoundStream::MaxFileName
            || file.find_first_of("/\\") != std::string::npos || file == "." || file == "..") {
            return src.Error("a music file is a plain name of 1 to 46 characters", file);
        }
        int bpm = 0;
        if (!Integer(src, Word(s, i), 20, 400, bpm)) {
            return false;
        }
        std::vector<int> notes;
        for (std::string w = Word(s, i); !w.empty(); w = Word(s, i)) {
            int note = 0;
            if (!Integer(src, w, -36, 36, note)) {
                return false;
            }
            notes.push_back(note);
        }
        if (notes.empty() || notes.size() % 4 != 0) {
            return src.Error("a piece has whole bars of four notes", name);
        }
        DataNode *item = section ? section->AddChild(NodeType::Music, name.c_str()) : nullptr;
        WaveStream *stream = item ? item->Object<WaveStream>() : nullptr;
        if (!stream) {
            return src.Error("repeated piece", name);
        }
        stream->SetFileName(file.c_str());
        std::string path = OutputFolder + "/" + file;
        if (!WriteWave(path, Compose(notes, bpm))) {
            return src.Error("cannot write", path);
        }
        count++;
        return true;
    });
    if (!read) {
        return false;
    }
    Log::Printf("gdtbuild: %d pieces of music\n", count);
    return true;
}

// effects.txt: effect templates and the sky's bitmaps, one line each.
bool AddEffects(GameData &data, const std::string &dir)
{
    Source src { dir + "/effects.txt" };
    std::string why;
    return ForEachLine(src, [&](const std::string &s) {
        return AddEffectLine(data, s, why) || src.Error(why.c_str());
    });
}

// credits.txt: the "Credits" blob, one line each: lf, crlf or tail and a
// quoted text; the text goes in with LF, CR LF or no line end after it.
bool AddCredits(GameData &data, const std::string &dir)
{
    Source src { dir + "/credits.txt" };
    std::string text;
    bool read = ForEachLine(src, [&](const std::string &s) {
        std::size_t i = 0;
        const std::string end = Word(s, i);
        std::string line;
        if (end != "lf" && end != "crlf" && end != "tail") {
            return src.Error("expected lf, crlf or tail", end);
        }
        if (!QuotedText(src, s, i, line) || !OnlyBlanksLeft(src, s, i)) {
            return false;
        }
        text += line + (end == "lf" ? "\n" : end == "crlf" ? "\r\n" : "");
        return true;
    });
    if (!read) {
        return false;
    }
    DataNode *section = data.FindSection(NodeType::BinarySection);
    DataNode *item = section ? section->AddChild(NodeType::Binary, "Credits") : nullptr;
    BinaryBlob *blob = item ? item->Object<BinaryBlob>() : nullptr;
    if (!blob) {
        return src.Error("no place for the Credits blob");
    }
    blob->Set(text.data(), std::uint32_t(text.size()));
    Log::Printf("gdtbuild: credits of %u bytes\n", unsigned(text.size()));
    return true;
}

using ContentStep = bool (*)(GameData &data, const std::string &dir);
constexpr ContentStep Steps[] = {
    AddStrings,
    AddColors,
    AddSounds,
    AddMusic,
    AddLevels,
    AddGraphics,
    AddEffects,
    AddMovies,
    AddCredits,
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        Log::Printf("usage: gdtbuild CONTENT_DIR OUTPUT.gdt\n");
        return 2;
    }
    std::string output = argv[2];
    std::size_t slash = output.find_last_of('/');
    OutputFolder = slash == std::string::npos ? "." : output.substr(0, slash);
    RegisterSoundRecords();
    GameData data;
    for (ContentStep step : Steps) {
        if (!step(data, argv[1])) {
            return 1;
        }
    }
    if (!data.Write(argv[2])) {
        Log::Printf("gdtbuild: cannot write %s\n", argv[2]);
        RemoveFile(argv[2]);
        return 1;
    }
    // The archive must hold everything the contents list names, and each
    // castle's model must take the pods its layout docks.
    std::string content = argv[1];
    if (!CheckContents(content + "/contents.txt", argv[2])
        || !CheckCastleLayouts(content + "/levels.txt", argv[2])) {
        RemoveFile(argv[2]);
        return 1;
    }
    Log::Printf("gdtbuild: %s, %u bytes\n", argv[2], FileSize(argv[2]));
    return 0;
}
