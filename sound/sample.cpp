// Samples: the SND1 record, silent samples, the frame readers and resamplers,
// format conversion and the scaled copy into a sound buffer.
#include "sound/sample.h"

#include "core/file.h"
#include "core/gamedata.h"
#include "core/maths.h"
#include "sound/sound_system.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint32_t kMaxDataBytes = 0x0FFFFFFF; // the largest sound buffer

std::int16_t Read16(const std::uint8_t *p)
{
    // The bytes are joined by hand, so the data reads as little-endian whatever the byte order of
    // the machine.
    return static_cast<std::int16_t>(std::uint16_t(p[0] | (p[1] << 8)));
}

void Write16(std::vector<std::uint8_t> &out, int v)
{
    auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
}

// The resampler over any reader: the mean of the frames a step of 1 or more
// covers, else linear interpolation between two frames; truncated toward 0.
template <typename Reader> int Resample(Reader read, double position, double step)
{
    // The negated test also catches NaN. No sample has a frame with the highest 32-bit number,
    // because its frame count cannot exceed that number, so the sample readers answer with
    // silence.
    if (!(position >= 0.0) || position > 4294967295.0) {
        return read(std::numeric_limits<std::uint32_t>::max());
    }
    double first = std::trunc(position);
    if (step >= 1.0) {
        // Position 2.5 with step 2 averages frames 2 and 3: last is trunc(4.5) = 4 and is left
        // out. The next position, 4.5, starts at frame 4, so neighbouring spans neither overlap
        // nor leave a gap.
        double last = std::trunc(position + step);
        std::int64_t sum = 0;
        std::int64_t count = 0;
        for (double i = first; i < last; i += 1.0) {
            sum += read(i > 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(i));
            count++;
        }
        return count > 0 ? static_cast<int>(sum / count) : read(static_cast<std::uint32_t>(first));
    }
    double f = position - first;
    auto i = static_cast<std::uint32_t>(first);
    // Position 5.25 takes three quarters of frame 5 and one quarter of frame 6. The highest index
    // is not raised by one, as it would wrap round to frame 0.
    double v = read(i) * (1.0 - f) + read(i == 0xFFFFFFFFu ? i : i + 1) * f;
    return static_cast<int>(v); // truncates toward zero
}

} // namespace

Sample::Sample() = default;

Sample::~Sample() = default;
Sample::Sample(Sample &&) noexcept = default;
Sample &Sample::operator=(Sample &&) noexcept = default;

bool Sample::Read(File &file)
{
    std::uint32_t magic = 0;
    if (!file.ReadValue(magic) || magic != Magic) {
        return false;
    }
    std::uint8_t b = 0, c = 0;
    std::uint16_t r = 0;
    std::uint32_t n = 0;
    if (!file.ReadValue(b) || !file.ReadValue(c) || !file.ReadValue(r) || !file.ReadValue(n)) {
        return false;
    }
    // A record whose fields no sound can have would make the readers run
    // past the data or the conversion divide by zero.
    if (::FormatCode(b, c) < 0 || r < MinRate || r > MaxRate) {
        return false;
    }
    // The product needs 64 bits: 0x40000000 frames of 16-bit stereo are 2^32 bytes, which would
    // wrap to 0 in 32 bits and pass the limit below.
    std::uint64_t bytes = std::uint64_t(n) * c * (b / 8);
    if (bytes > kMaxDataBytes) {
        return false;
    }
    std::vector<std::uint8_t> d;
    if (n > 0 && !ReadExactly(file, static_cast<std::uint32_t>(bytes), d)) {
        return false;
    }
    std::uint32_t flags = 0;
    // A record without the volume flag leaves the sample at the volume it already had.
    float v = volume;
    if (!file.ReadValue(flags) || ((flags & FlagVolume) && !file.ReadValue(v))) {
        return false;
    }
    // The members are assigned only here, after the last read that can fail; this is what keeps
    // the sample unchanged on a bad or short record.
    bits = b;
    channels = c;
    rate = r;
    frames = n;
    data = std::move(d);
    SetVolume(v);
    return true;
}

bool Sample::Write(File &file)
{
    if (!file.WriteValue(Magic)) {
        return false;
    }
    bool ok = file.WriteValue(bits) && file.WriteValue(channels) && file.WriteValue(rate)
        && file.WriteValue(frames);
    if (ok && frames > 0 && !data.empty()) {
        const int n = static_cast<int>(data.size());
        ok = file.Write(data.data(), n) == n;
    }
    return ok && file.WriteValue(FlagVolume) && file.WriteValue(volume);
}

void Sample::CreateSilent(int code, int r, std::uint32_t n)
{
    Clear();
    if (FormatBits(code) == 0) {
        return; // no such format: stays an empty sample
    }
    bits = static_cast<std::uint8_t>(FormatBits(code));
    channels = static_cast<std::uint8_t>(FormatChannels(code));
    // The rate is stored in 16 bits without a range check here; MovieSound::Play tests it against
    // MinRate and MaxRate before the call.
    rate = static_cast<std::uint16_t>(r);
    std::uint64_t bytes = std::uint64_t(n) * channels * (bits / 8);
    // Too large a request gives a sample that has its format but no frames. Callers can tell by
    // the frame count, as MovieSound::Play does.
    if (bytes > kMaxDataBytes) {
        n = 0;
        bytes = 0;
    }
    frames = n;
    data.assign(static_cast<std::size_t>(bytes), bits == 8 ? 0x80 : 0x00);
}

void Sample::CreateSilentSeconds(int code, int r, float seconds)
{
    // Half a second at 22050 Hz gives 11025 frames. A part of a frame is dropped, and a length of
    // zero or less gives an empty sample.
    int n = TruncateToInt(static_cast<float>(r) * seconds);
    CreateSilent(code, r, n > 0 ? static_cast<std::uint32_t>(n) : 0u);
}

void Sample::Clear()
{
    buffer.reset();
    data.clear();
    // Clearing a vector keeps its capacity, so this asks for the memory itself to be given back.
    data.shrink_to_fit();
    bits = 16;
    channels = 2;
    rate = 22050;
    frames = 0;
    volume = 1.0f;
}

void Sample::SetVolume(float v)
{
    // NaN fails the first comparison and becomes 0, so a damaged volume in a record cannot get
    // into the scaling.
    volume = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

int Sample::FormatCode() const
{
    return ::FormatCode(bits, channels);
}

// ---------------------------------------------------------------------------
// Frame readers

namespace {

// The raw values of a frame: unsigned bytes for 8-bit, signed for 16-bit; a
// mono frame gives the same value twice. False past the data.
bool RawFrame(const Sample &s, std::uint32_t frame, int &left, int &right)
{
    std::size_t size = std::size_t(s.channels) * (s.bits / 8);
    // The data length is checked besides the frame count, because both are public fields and can
    // disagree; a frame that is not wholly inside the data counts as missing. The size is 0 when
    // there are no channels or fewer than 8 bits.
    if (size == 0 || frame >= s.frames || (std::size_t(frame) + 1) * size > s.data.size()) {
        return false;
    }
    const std::uint8_t *p = s.data.data() + std::size_t(frame) * size;
    if (s.bits == 8) {
        left = p[0];
        right = s.channels == 2 ? p[1] : left;
    } else {
        left = Read16(p);
        right = s.channels == 2 ? Read16(p + 2) : left;
    }
    return true;
}

} // namespace

std::uint8_t Sample::ReadMono8(std::uint32_t frame) const
{
    int l, r;
    if (!RawFrame(*this, frame, l, r)) {
        return 128;
    }
    if (bits == 8) {
        return static_cast<std::uint8_t>(channels == 2 ? (l + r) >> 1 : l);
    }
    // The shift by 9 halves the sum of both channels and keeps the high byte in one step; adding
    // 128 then makes it unsigned. Values 1000 and 3000 give 4000 >> 9 = 7, stored as 135.
    return static_cast<std::uint8_t>(channels == 2 ? ((l + r) >> 9) + 128 : (l >> 8) + 128);
}

std::uint8_t Sample::ReadLeft8(std::uint32_t frame) const
{
    int l, r;
    if (!RawFrame(*this, frame, l, r)) {
        return 128;
    }
    // The high byte moves from -128..127 to 0..255: -32768 gives 0 and 32767 gives 255.
    return static_cast<std::uint8_t>(bits == 8 ? l : (l >> 8) + 128);
}

std::uint8_t Sample::ReadRight8(std::uint32_t frame) const
{
    int l, r;
    if (!RawFrame(*this, frame, l, r)) {
        return 128;
    }
    return static_cast<std::uint8_t>(bits == 8 ? r : (r >> 8) + 128);
}

std::int16_t Sample::ReadMono16(std::uint32_t frame) const
{
    int l, r;
    if (!RawFrame(*this, frame, l, r)) {
        return 0;
    }
    if (bits == 8) {
        // Two bytes centred on 128 have a sum centred on 256, and the factor 128 is the 256 of the
        // widening halved for the mean. Bytes 192 and 160 give (352 - 256) * 128 = 12288, halfway
        // between 16384 and 8192.
        return static_cast<std::int16_t>(channels == 2 ? (l + r - 256) * 128 : (l - 128) * 256);
    }
    return static_cast<std::int16_t>(channels == 2 ? (l + r) >> 1 : l);
}

std::int16_t Sample::ReadLeft16(std::uint32_t frame) const
{
    int l, r;
    if (!RawFrame(*this, frame, l, r)) {
        return 0;
    }
    // Byte 255 becomes 32512, not 32767. The factor is exactly 256, so ReadLeft8 turns a widened
    // value back into the same byte.
    return static_cast<std::int16_t>(bits == 8 ? (l - 128) * 256 : l);
}

std::int16_t Sample::ReadRight16(std::uint32_t frame) const
{
    int l, r;
    if (!RawFrame(*this, frame, l, r)) {
        return 0;
    }
    return static_cast<std::int16_t>(bits == 8 ? (r - 128) * 256 : r);
}

std::uint8_t Sample::ResampleMono8(double p, double t) const
{
    // A mean or an interpolated value lies between the frames it comes from, so the narrowing
    // casts in these resamplers lose nothing.
    return static_cast<std::uint8_t>(
        Resample([this](std::uint32_t i) { return ReadMono8(i); }, p, t));
}

std::uint8_t Sample::ResampleLeft8(double p, double t) const
{
    return static_cast<std::uint8_t>(
        Resample([this](std::uint32_t i) { return ReadLeft8(i); }, p, t));
}

std::uint8_t Sample::ResampleRight8(double p, double t) const
{
    return static_cast<std::uint8_t>(
        Resample([this](std::uint32_t i) { return ReadRight8(i); }, p, t));
}

std::int16_t Sample::ResampleMono16(double p, double t) const
{
    return static_cast<std::int16_t>(
        Resample([this](std::uint32_t i) { return ReadMono16(i); }, p, t));
}

std::int16_t Sample::ResampleLeft16(double p, double t) const
{
    return static_cast<std::int16_t>(
        Resample([this](std::uint32_t i) { return ReadLeft16(i); }, p, t));
}

std::int16_t Sample::ResampleRight16(double p, double t) const
{
    return static_cast<std::int16_t>(
        Resample([this](std::uint32_t i) { return ReadRight16(i); }, p, t));
}

// Builds the new data frame by frame through the readers and replaces the old only at the end. The
// readers depend on data, frames, bits and channels, so none of these may change before the loop
// is done.
bool Sample::ConvertFormat(int code, int newRate)
{
    const int nb = FormatBits(code);
    const int nc = FormatChannels(code);
    if (nb == 0) {
        return true; // no such format
    }
    // A current rate of 0 would make the step 0 and the frame count below a division by zero.
    if (newRate < MinRate || newRate > MaxRate || rate == 0) {
        newRate = rate; // no sensible step: convert the layout only
    }
    if (newRate == rate && code == FormatCode()) {
        return true;
    }
    std::vector<std::uint8_t> out;
    std::uint32_t n = frames;
    const bool sameRate = newRate == rate;
    double step = 1.0;
    if (!sameRate) {
        // The step is the number of old frames for each new one. From 44100 to 22050 Hz it is 2,
        // and 1000 frames become 500; from 22050 to 44100 Hz it is 0.5, and they become 2000.
        step = double(rate) / double(newRate);
        double count = std::trunc(double(frames) / step);
        double limit = double(kMaxDataBytes) / (nc * (nb / 8));
        // The new data is capped at kMaxDataBytes, and frames beyond that are dropped. The
        // comparison is made in double before the cast, because a large rise in rate can push the
        // count past 32 bits.
        n = static_cast<std::uint32_t>(count < limit ? count : limit);
    }
    out.reserve(std::size_t(n) * nc * (nb / 8));
    for (std::uint32_t i = 0; i < n; i++) {
        // Computed from the index each time; adding the step again and again would let rounding
        // errors build up over a long sample.
        double p = step * i;
        if (nb == 8) {
            if (nc == 1) {
                out.push_back(sameRate ? ReadMono8(i) : ResampleMono8(p, step));
            } else {
                out.push_back(sameRate ? ReadLeft8(i) : ResampleLeft8(p, step));
                out.push_back(sameRate ? ReadRight8(i) : ResampleRight8(p, step));
            }
        } else if (nc == 1) {
            Write16(out, sameRate ? ReadMono16(i) : ResampleMono16(p, step));
        } else {
            Write16(out, sameRate ? ReadLeft16(i) : ResampleLeft16(p, step));
            Write16(out, sameRate ? ReadRight16(i) : ResampleRight16(p, step));
        }
    }
    data = std::move(out);
    frames = n;
    rate = static_cast<std::uint16_t>(newRate);
    bits = static_cast<std::uint8_t>(nb);
    channels = static_cast<std::uint8_t>(nc);
    return true;
}

// The destination must have room for DataBytes() bytes. An empty sample leaves it untouched.
void Sample::CopyScaled(void *destination, const Sample &sample)
{
    auto *out = static_cast<std::uint8_t *>(destination);
    const std::size_t bytes = sample.data.size();
    if (bytes == 0) {
        return;
    }
    if (sample.volume == 1.0f) {
        std::memcpy(out, sample.data.data(), bytes);
        return;
    }
    // The volume becomes a fixed-point factor with 12 fractional bits: 0.5 gives 2048, and a value
    // of 1000 becomes (1000 * 2048) >> 12 = 500. The largest product, 32768 * 4096 = 2^27, fits an
    // int.
    const int scale = TruncateToInt(sample.volume * 4096.0f);
    if (sample.bits == 8) {
        for (std::size_t i = 0; i < bytes; i++) {
            // Scaling works on the distance from 128, the silent level. At volume 0.5, byte 200
            // becomes 128 + 36 = 164; scaling the raw byte would shift the silence as well.
            out[i] = static_cast<std::uint8_t>(128 + (((int(sample.data[i]) - 128) * scale) >> 12));
        }
        return;
    }
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        int s = Read16(sample.data.data() + i);
        auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>((s * scale) >> 12));
        out[i] = static_cast<std::uint8_t>(v & 0xFF);
        out[i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}
