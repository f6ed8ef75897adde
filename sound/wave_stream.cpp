// Streams of PCM data from RIFF WAVE files, and the music records that name
// them.
#include "sound/wave_stream.h"

#include "core/file.h"
#include "sound/sound_system.h"

#include <cstdio>
#include <cstring>
#include <new>

using platform::audio::FourCC;
using platform::audio::RiffChunk;
using platform::audio::RiffFile;

namespace {

constexpr int kMaxPath = 259;

std::uint16_t U16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t U32(const std::uint8_t *p)
{
    // Each byte is widened to unsigned before its shift; as an int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
        | (std::uint32_t(p[3]) << 24);
}

// A name from the archive may only name a file in the program's folder.
bool IsPlainFileName(const char *name)
{
    if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return false;
    }
    return std::strpbrk(name, "/\\") == nullptr;
}

} // namespace

SoundStream::~SoundStream()
{
    DropRegistration();
}

void SoundStream::DropRegistration()
{
    // The sound system forgets the stream under its lock, so that the music
    // thread is done with it before it goes.
    if (TheSoundSystem) {
        TheSoundSystem->CloseStream(this);
    }
    registered = false;
}

// Returns 0 with handle and format filled in, or an error code with both empty. File and record
// are held in locals until the last step has succeeded, so an early return releases them.
std::uint32_t WaveOpenFile(
    const char *name, WaveHandle &handle, WaveFormatPtr &format, RiffChunk &riff)
{
    handle.reset();
    format.reset();
    char path[kMaxPath + 1];
    std::snprintf(path, sizeof path, "%s", name ? name : "");

    auto file = std::make_unique<RiffFile>();
    if (file->Open(path, WaveInputBuffer) != 0) {
        return WaveError::CannotOpen;
    }
    riff = RiffChunk {};
    if (file->Descend(riff, nullptr, 0) != 0 || riff.id != FourCC('R', 'I', 'F', 'F')
        || riff.formType != FourCC('W', 'A', 'V', 'E')) {
        return WaveError::NotWave;
    }
    RiffChunk fmt;
    fmt.id = FourCC('f', 'm', 't', ' ');
    if (std::uint32_t r = file->Descend(fmt, &riff, RiffFile::kFindChunk)) {
        return r;
    }
    if (fmt.size < 16) {
        return WaveError::NotWave;
    }
    std::uint8_t head[16];
    if (file->Read(head, 16) != 16) {
        return WaveError::BadFormat;
    }
    const std::uint16_t tag = U16(head);
    std::uint16_t extra = 0;
    // Plain PCM, tag 1, is taken to end after the 16 bytes. For other tags a 16-bit count follows,
    // and then that many extra bytes.
    if (tag != 1) {
        std::uint8_t count[2];
        if (file->Read(count, 2) != 2) {
            return WaveError::BadFormat;
        }
        extra = U16(count);
    }
    WaveFormatPtr record(new (std::nothrow) WaveFormatRecord);
    if (!record) {
        return WaveError::NoMemory;
    }
    record->tag = tag;
    record->channels = U16(head + 2);
    record->rate = U32(head + 4);
    record->bytesPerSecond = U32(head + 8);
    record->blockAlign = U16(head + 12);
    record->bits = U16(head + 14);
    record->extraBytes = extra;
    // Unlike the nothrow allocation above, resize reports a lack of memory by throwing, so it is
    // turned into the same error code here.
    try {
        record->extra.resize(extra);
    } catch (const std::bad_alloc &) {
        return WaveError::NoMemory;
    }
    if (extra > 0 && file->Read(record->extra.data(), extra) != extra) {
        return WaveError::NotWave;
    }
    // Frames are counted in blocks: a block of 0 bytes is no format at all.
    if (record->blockAlign == 0) {
        return WaveError::NotWave;
    }
    if (std::uint32_t r = file->Ascend(fmt)) {
        return r;
    }
    handle = std::move(file);
    format = std::move(record);
    return 0;
}

std::uint32_t WaveFindData(RiffFile &handle, const RiffChunk &riff, RiffChunk &data)
{
    // The RIFF chunk's data opens with its 4-byte form type, and the first inner chunk follows it.
    // Starting there makes the search independent of where the file position was left.
    if (handle.Seek(long(riff.dataOffset) + 4, SEEK_SET) < 0) {
        return RiffFile::kErrCannotSeek;
    }
    data = RiffChunk {};
    data.id = FourCC('d', 'a', 't', 'a');
    return handle.Descend(data, &riff, RiffFile::kFindChunk);
}

std::uint32_t WaveReadData(
    RiffFile &handle, std::uint32_t n, void *buffer, RiffChunk &work, std::uint32_t &bytes)
{
    bytes = 0;
    // work.size holds the bytes not yet read. With 1000 left, a request for 4096 reads 1000; the
    // next one succeeds with 0 bytes, which marks the end of the data.
    if (n > work.size) {
        n = work.size;
    }
    work.size -= n;
    long got = n > 0 ? handle.Read(buffer, long(n)) : 0;
    // The file ended before the chunk's stated size. That is an error, but bytes still tells how
    // much arrived.
    if (got < 0 || std::uint32_t(got) < n) {
        bytes = got > 0 ? std::uint32_t(got) : 0;
        return WaveError::EndOfFile;
    }
    bytes = n;
    return 0;
}

bool WaveSeekData(RiffFile &handle, const RiffChunk &data)
{
    return handle.Seek(long(data.dataOffset), SEEK_SET) >= 0;
}

void WaveClose(WaveHandle &handle, WaveFormatPtr &format)
{
    format.reset();
    if (handle) {
        handle->Close();
        handle.reset();
    }
}

WaveStream::~WaveStream()
{
    // Must come before Close: the music thread may use the handle until the sound system has let
    // go of the stream. The base destructor makes the same call, but by then the members of this
    // class are gone.
    DropRegistration();
    Close();
}

bool WaveStream::Open()
{
    // Opening an open stream keeps its position; Rewind is what goes back to the start.
    if (handle_) {
        return true;
    }
    // Checked here and not when the record is read, so a name given through SetFileName has to
    // pass as well.
    if (!IsPlainFileName(fileName)) {
        return false;
    }
    RiffChunk riff;
    if (WaveOpenFile(fileName, handle_, format_, riff) != 0) {
        WaveClose(handle_, format_);
        return false;
    }
    if (WaveFindData(*handle_, riff, data_) != 0) {
        WaveClose(handle_, format_);
        // WaveFindData has already written to data_ by the time it fails, so the partial result is
        // wiped.
        data_ = RiffChunk {};
        return false;
    }
    // Only whole frames are read: a trailing part of one would shift every
    // frame after the loop's seam.
    data_.size -= data_.size % format_->blockAlign;
    // data_ stays as the description of the whole track, while work_ counts down as Read goes on.
    work_ = data_;
    bits = static_cast<std::uint8_t>(format_->bits);
    channels = static_cast<std::uint8_t>(format_->channels);
    rate = static_cast<std::uint16_t>(format_->rate & 0xFFFF);
    // For blocks of 4 bytes, a data chunk of 1003 bytes was cut to 1000 above, which gives 250
    // frames.
    frameCount = data_.size / format_->blockAlign;
    return true;
}

int WaveStream::Read(void *buffer, int bytes)
{
    if (!handle_ || bytes <= 0) {
        return 0;
    }
    std::uint32_t got = 0;
    // A read that falls short is reported as 0, just like the end of the data, though part of the
    // buffer may have been filled.
    if (WaveReadData(*handle_, std::uint32_t(bytes), buffer, work_, got) != 0) {
        return 0;
    }
    return static_cast<int>(got);
}

bool WaveStream::Rewind()
{
    if (!handle_ || !WaveSeekData(*handle_, data_)) {
        return false;
    }
    // The count of unread bytes must start over together with the file position; otherwise Read
    // would still return 0 after the track had run out.
    work_ = data_;
    return true;
}

// The file name, format fields and frameCount keep their values, so the stream can be opened
// again.
void WaveStream::Close()
{
    if (handle_) {
        WaveClose(handle_, format_);
    }
    data_ = RiffChunk {};
    work_ = RiffChunk {};
}

bool WaveStream::ReadRecord(File &file)
{
    std::uint32_t magic = 0;
    if (!file.ReadValue(magic) || magic != Magic) {
        return false;
    }
    std::uint32_t unused = 0;
    if (!file.ReadValue(unused)) {
        return false;
    }
    char name[MaxFileName + 1];
    // Reads into a local, so a record without a name leaves the present fileName unchanged.
    if (file.ReadString(name, sizeof name) == 0) {
        return false;
    }
    std::memcpy(fileName, name, sizeof name);
    return true;
}

bool WaveStream::WriteRecord(File &file)
{
    std::uint32_t zero = 0;
    // The zero fills the word that ReadRecord reads and ignores.
    return file.WriteValue(Magic) && file.WriteValue(zero) && file.WriteString(fileName) > 0;
}

void WaveStream::SetFileName(const char *name)
{
    // The precision cuts the name to MaxFileName characters. Null becomes an empty name, which
    // Open refuses.
    std::snprintf(fileName, sizeof fileName, "%.*s", MaxFileName, name ? name : "");
}
