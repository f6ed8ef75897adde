// Video files over FFmpeg: libavformat reads the container, libavcodec
// decodes and encodes, libswscale converts between the codec's pictures and
// 32-bit BGRA, libswresample the sound into 16-bit stereo.
#include "platform/video/video.h"

#include "platform/files/files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform::video {

namespace {

// Guards OpenOverride for OpenFile, DecodeSound and SetOpenFunction. OpenFile calls the override
// with this lock held, and the mutex is not recursive, so an override must not call any of those
// three.
std::mutex OpenMutex;
OpenFunction OpenOverride;

// The library's own messages go nowhere: every failure reaches the caller
// as a result, which the caller logs.
void QuietLibrary()
{
    // Runs once per process however many threads open files; OpenFile, DecodeSound and
    // Writer::Open each call it before their first library call.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Only the local file system: a name that looks like a protocol or a
// playlist entry must not make the library open anything else.
// A game path (backslashes, any case) as the file layer reads it.
std::string FileUrl(const std::string &path)
{
    return "file:" + files::NativePath(path.c_str());
}

// Opens an AVI file and reads its streams' parameters.
Result OpenInput(const std::string &path, AVFormatContext *&format)
{
    // Forcing the AVI demuxer skips format probing, so another container fails here whatever its
    // name. The white list also covers whatever the demuxer itself might try to open.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int r = avformat_open_input(
        &format, FileUrl(path).c_str(), av_find_input_format("avi"), &options);
    // The library leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    if (r < 0) {
        return r == AVERROR(ENOENT) ? ErrNotFound : ErrBadFormat;
    }
    // A failure here leaves the format open; the caller's object owns it and closes it in its
    // destructor. After a failed avformat_open_input the pointer is null instead.
    return avformat_find_stream_info(format, nullptr) < 0 ? ErrBadFormat : Ok;
}

// Pulls pictures one at a time: Open sets up the demuxer and decoder once, then each Next feeds
// packets until a picture comes out, and Convert turns it into BGRA. It has no lock, so one thread
// at a time may use it.
class FfmpegDecoder : public Decoder {
public:
    ~FfmpegDecoder() override
    {
        // Each of these calls accepts null, so the destructor also cleans up after an Open that
        // stopped half way.
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
    }

    Result Open(const std::string &path)
    {
        if (Result r = OpenInput(path, input); r != Ok) {
            return r;
        }
        const AVCodec *codec = nullptr;
        // Picks one video stream and finds its decoder in the same call. The result is negative
        // when there is no such stream or no decoder for it.
        streamIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (streamIndex < 0 || !codec) {
            return ErrBadFormat;
        }
        AVStream *st = input->streams[streamIndex];
        const int w = st->codecpar->width, h = st->codecpar->height;
        // Checked before the decoder is set up. The limit keeps Convert's sums within int and its
        // buffer at no more than 4096 x 4096 x 4 bytes, which is 64 MiB.
        if (w <= 0 || h <= 0 || w > MaxSide || h > MaxSide) {
            return ErrBadFormat;
        }
        decoder = avcodec_alloc_context3(codec);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!decoder || !frame || !packet) {
            return ErrOutOfMemory;
        }
        if (avcodec_parameters_to_context(decoder, st->codecpar) < 0
            || avcodec_open2(decoder, codec, nullptr) < 0) {
            return ErrBadFormat;
        }
        // Convert holds every later picture to this size, so callers may rely on Width and Height
        // for the whole file.
        width = w;
        height = h;
        // Seconds per time stamp tick: with a time base of 1/25, a stamp of 50 becomes 2.0
        // seconds.
        timeBase = av_q2d(st->time_base);
        AVRational rate = av_guess_frame_rate(input, st, nullptr);
        frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
        return Ok;
    }

    int Width() const override { return width; }
    int Height() const override { return height; }
    double FrameRate() const override { return frameRate; }

    Result Next(Frame &out) override
    {
        // The decoder is asked for a picture before it is given more data, because one packet may
        // yield no picture at once or several. Only EAGAIN, meaning it needs input, leads on to
        // reading the file.
        for (;;) {
            int r = avcodec_receive_frame(decoder, frame);
            if (r == 0) {
                Result converted = Convert(out);
                // The pixels have been copied into the caller's frame, so the decoder gets its
                // buffer back now, also when the conversion failed.
                av_frame_unref(frame);
                return converted;
            }
            if (r == AVERROR_EOF) {
                return EndOfStream;
            }
            if (r != AVERROR(EAGAIN)) {
                return ErrGeneric;
            }
            // The file is used up and the decoder asks for more, so nothing else can come.
            if (draining) {
                return EndOfStream;
            }
            r = av_read_frame(input, packet);
            if (r == AVERROR_EOF) {
                // Flush the pictures the decoder still holds.
                draining = true;
                // A null packet tells the decoder that no input follows; the next rounds then
                // collect the delayed pictures until AVERROR_EOF.
                if (avcodec_send_packet(decoder, nullptr) < 0) {
                    return EndOfStream;
                }
                continue;
            }
            if (r < 0) {
                return ErrGeneric;
            }
            // Packets of other streams, such as sound, are read and dropped; DecodeSound opens the
            // file again for its own pass.
            if (packet->stream_index == streamIndex) {
                r = avcodec_send_packet(decoder, packet);
                if (r < 0 && r != AVERROR(EAGAIN)) {
                    av_packet_unref(packet);
                    return ErrGeneric;
                }
            }
            // Each av_read_frame hands over a new reference, so it must be released whether or not
            // the packet was used.
            av_packet_unref(packet);
        }
    }

private:
    Result Convert(Frame &out)
    {
        if (frame->width != width || frame->height != height) {
            return ErrBadFormat; // the size may not change mid-stream
        }
        // Returns the same scaler while the parameters stay the same and builds a new one when the
        // pixel format changes. On failure it frees the old one and returns null, so the member
        // never points to a freed scaler.
        scaler = sws_getCachedContext(scaler, width, height, AVPixelFormat(frame->format), width,
            height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) {
            return ErrBadFormat;
        }
        out.width = width;
        out.height = height;
        // A caller that passes the same Frame again keeps its allocation, since the size stays the
        // same.
        out.argb.resize(std::size_t(width) * std::size_t(height));
        // BGRA is packed into a single plane, so the other three pointers and pitches stay zero.
        // On a little-endian machine its bytes read as 0xAARRGGBB words.
        std::uint8_t *planes[4] = { reinterpret_cast<std::uint8_t *>(out.argb.data()) };
        int pitches[4] = { width * 4 };
        sws_scale(scaler, frame->data, frame->linesize, 0, height, planes, pitches);
        const std::int64_t pts = frame->best_effort_timestamp;
        // Without a time stamp the time comes from the count of pictures already handed out:
        // picture 50 at 25 per second is at 2.0 seconds. With no known rate either, it is 0.
        out.time = pts != AV_NOPTS_VALUE ? double(pts) * timeBase
            : frameRate > 0.0            ? double(decoded) / frameRate
                                         : 0.0;
        // Advances only after a successful conversion, so the count matches what the caller
        // received.
        decoded++;
        return Ok;
    }

    AVFormatContext *input = nullptr;
    AVCodecContext *decoder = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *scaler = nullptr;
    int streamIndex = -1;
    int width = 0, height = 0;
    double timeBase = 0.0, frameRate = 0.0;
    std::int64_t decoded = 0;
    bool draining = false;
};

// Produces its pictures from a counter and a fill function, without touching a file or the
// library.
class FakeDecoder : public Decoder {
public:
    FakeDecoder(int width, int height, int count, double rate, FillFunction fill, int failAt)
        : width(width)
        , height(height)
        , count(count)
        , frameRate(rate)
        , fill(std::move(fill))
        , failAt(failAt)
    {
    }
    int Width() const override { return width; }
    int Height() const override { return height; }
    double FrameRate() const override { return frameRate; }
    Result Next(Frame &out) override
    {
        // Tested before the end, so failAt equal to count gives a failure where EndOfStream would
        // be. The counter does not move, so each later call fails too. The default of -1 never
        // matches, as next starts at 0.
        if (next == failAt) {
            return ErrGeneric;
        }
        if (next >= count) {
            return EndOfStream;
        }
        out.width = width;
        out.height = height;
        out.time = frameRate > 0.0 ? double(next) / frameRate : 0.0;
        // Every picture starts as opaque black, so fill need only draw what differs and sees
        // nothing of the picture before.
        out.argb.assign(std::size_t(width) * std::size_t(height), 0xFF000000u);
        if (fill) {
            fill(next, out.argb.data());
        }
        next++;
        return Ok;
    }

private:
    int width, height, count;
    double frameRate;
    FillFunction fill;
    int failAt;
    int next = 0;
};

} // namespace

// The override, when set, answers alone and must set the result itself; the real decoder is not
// tried after it.
std::unique_ptr<Decoder> OpenFile(const std::string &path, Result &result)
{
    {
        std::lock_guard<std::mutex> lock(OpenMutex);
        if (OpenOverride) {
            return OpenOverride(path, result);
        }
    }
    // The lock is released by now, so real files can be opened by several threads at once.
    QuietLibrary();
    auto decoder = std::make_unique<FfmpegDecoder>();
    result = decoder->Open(path);
    if (result != Ok) {
        return nullptr;
    }
    return decoder;
}

std::unique_ptr<Decoder> MakeFakeDecoder(
    int width, int height, int count, double rate, FillFunction fill, int failAt)
{
    return std::make_unique<FakeDecoder>(width, height, count, rate, std::move(fill), failAt);
}

// Waits for an override that is running in OpenFile to return before replacing it. Decoders
// already handed out are not affected.
void SetOpenFunction(OpenFunction open)
{
    std::lock_guard<std::mutex> lock(OpenMutex);
    OpenOverride = std::move(open);
}

// ---------------------------------------------------------------------------------------------
// Sound tracks

namespace {

// Owns all library objects of one DecodeSound call, so each early return there frees whatever had
// been made.
struct SoundReader {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwrContext *resample = nullptr;
    int stream = -1;

    ~SoundReader()
    {
        swr_free(&resample);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Appends the converted frames of the decoded frame (or, with none, what
    // the resampler still holds); false once the track is long enough.
    bool Append(const AVFrame *in, std::size_t limit, std::vector<std::int16_t> &stereo)
    {
        const int inCount = in ? in->nb_samples : 0;
        // An upper bound for the output, counting samples the resampler kept from earlier calls,
        // not the exact number.
        const int room = swr_get_out_samples(resample, inCount);
        if (room <= 0) {
            return true;
        }
        const std::size_t old = stereo.size();
        // Grows by the bound, two values per stereo frame, and is trimmed below to what arrived:
        // with room for 1100 frames and 1088 converted, 2200 values are added and 24 taken off
        // again.
        stereo.resize(old + std::size_t(room) * 2);
        auto *out = reinterpret_cast<std::uint8_t *>(stereo.data() + old);
        // A null input makes the resampler give out the samples it still holds.
        int got = swr_convert(resample, &out, room,
            in ? const_cast<const std::uint8_t **>(in->extended_data) : nullptr, inCount);
        // A failed conversion returns a negative number and counts as no frames, which leaves the
        // track as it was.
        stereo.resize(old + std::size_t(got > 0 ? got : 0) * 2);
        if (stereo.size() / 2 >= limit) {
            stereo.resize(limit * 2);
            return false;
        }
        return true;
    }
};

} // namespace

Result DecodeSound(const std::string &path, int rate, std::vector<std::int16_t> &stereo)
{
    // Cleared before anything can return, so no failure or silent file leaves an earlier track's
    // samples in place.
    stereo.clear();
    {
        std::lock_guard<std::mutex> lock(OpenMutex);
        if (OpenOverride) {
            // With an override set, the path may name no real file, so the result is an empty
            // track, and the rate is not checked.
            return Ok;
        }
    }
    QuietLibrary();
    if (rate < 1000 || rate > 192000) {
        return ErrInvalidArg;
    }
    SoundReader s;
    if (Result r = OpenInput(path, s.format); r != Ok) {
        return r;
    }
    const AVCodec *codec = nullptr;
    s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    // A file without sound is a normal case, kept apart from a track that has no decoder, which
    // fails below.
    if (s.stream == AVERROR_STREAM_NOT_FOUND) {
        return Ok;
    }
    if (s.stream < 0 || !codec) {
        return ErrBadFormat;
    }
    s.codec = avcodec_alloc_context3(codec);
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.codec || !s.frame || !s.packet) {
        return ErrOutOfMemory;
    }
    if (avcodec_parameters_to_context(s.codec, s.format->streams[s.stream]->codecpar) < 0
        || avcodec_open2(s.codec, codec, nullptr) < 0 || s.codec->sample_rate <= 0) {
        return ErrBadFormat;
    }
    // Some tracks state only a channel count. The resampler needs to know which channel is which
    // to mix down to stereo, so the usual layout for that count is put in: 2 channels become left
    // and right.
    if (s.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        int channels = s.codec->ch_layout.nb_channels;
        av_channel_layout_uninit(&s.codec->ch_layout);
        av_channel_layout_default(&s.codec->ch_layout, channels);
    }
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&s.resample, &out, AV_SAMPLE_FMT_S16, rate, &s.codec->ch_layout,
            s.codec->sample_fmt, s.codec->sample_rate, 0, nullptr)
            < 0
        || swr_init(s.resample) < 0) {
        return ErrBadFormat;
    }
    // A damaged packet is passed over and a damaged end ends the track: the
    // sound decoded so far is kept.
    const std::size_t limit = std::size_t(MaxSoundSeconds) * std::size_t(rate);
    // Append clears more once the limit is reached, which ends the loop early; draining is set
    // once the file has no more packets, so that the decoder is flushed only once.
    bool more = true, draining = false;
    while (more) {
        int r = avcodec_receive_frame(s.codec, s.frame);
        if (r == 0) {
            more = s.Append(s.frame, limit, stereo);
            av_frame_unref(s.frame);
            continue;
        }
        if (r != AVERROR(EAGAIN) || draining) {
            break;
        }
        // A read error is treated like the end of the file: the decoder is flushed and what it
        // still holds is kept.
        if (av_read_frame(s.format, s.packet) < 0) {
            draining = true;
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (s.packet->stream_index == s.stream) {
            // The result is ignored on purpose: a packet the decoder refuses is skipped and the
            // next one is tried.
            avcodec_send_packet(s.codec, s.packet);
        }
        av_packet_unref(s.packet);
    }
    // Changing the rate leaves a tail inside the resampler, which would be lost without this call.
    // A track cut at the limit is already full and needs none.
    if (more) {
        s.Append(nullptr, limit, stereo);
    }
    return Ok;
}

// ---------------------------------------------------------------------------------------------
// Writer

struct Writer::State {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVCodecContext *sound = nullptr;
    AVStream *soundStream = nullptr;
    AVFrame *frame = nullptr;
    AVFrame *soundFrame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *scale = nullptr;
    // Time stamp of the next picture, counted in pictures, since the encoder's time base is
    // 1/rate.
    std::int64_t next = 0;
    // Time stamp of the next sound, counted in stereo frames, since the sound encoder's time base
    // is 1/soundRate.
    std::int64_t soundNext = 0;

    // Frees without flushing or writing a trailer, so only Writer::Close gives a finished file.
    ~State()
    {
        sws_freeContext(scale);
        av_frame_free(&frame);
        av_frame_free(&soundFrame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avcodec_free_context(&sound);
        if (format) {
            // The file handle is stored inside the format and must be closed before the format is
            // freed. It is still null when Open failed before opening the file, and closing null
            // does nothing.
            avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Moves every packet an encoder has ready into the file.
    Result Drain(AVCodecContext *encoder, AVStream *to)
    {
        for (;;) {
            int r = avcodec_receive_packet(encoder, packet);
            // EAGAIN means the encoder wants another frame, AVERROR_EOF that it was flushed and is
            // empty; either way there is nothing left to move.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                return Ok;
            }
            if (r < 0) {
                return ErrGeneric;
            }
            // avformat_write_header may give the stream another time base than the encoder's, so
            // unconverted stamps could play at the wrong speed.
            av_packet_rescale_ts(packet, encoder->time_base, to->time_base);
            packet->stream_index = to->index;
            // The library holds packets back as needed to put pictures and sound in time order, so
            // the two may be written in uneven portions.
            r = av_interleaved_write_frame(format, packet);
            av_packet_unref(packet);
            if (r < 0) {
                return ErrGeneric;
            }
        }
    }

    // The stereo PCM track beside the pictures.
    Result OpenSound(int rate)
    {
        const AVCodec *pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        sound = pcm ? avcodec_alloc_context3(pcm) : nullptr;
        soundFrame = av_frame_alloc();
        if (!sound || !soundFrame) {
            return ErrOutOfMemory;
        }
        sound->sample_fmt = AV_SAMPLE_FMT_S16;
        sound->sample_rate = rate;
        sound->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        // One tick is one stereo frame, which lets WriteSound use its running frame count as the
        // time stamp.
        sound->time_base = AVRational { 1, rate };
        if (avcodec_open2(sound, pcm, nullptr) < 0) {
            return ErrBadFormat;
        }
        soundStream = avformat_new_stream(format, nullptr);
        if (!soundStream || avcodec_parameters_from_context(soundStream->codecpar, sound) < 0) {
            return ErrGeneric;
        }
        soundStream->time_base = sound->time_base;
        return Ok;
    }
};

// Defined here, where State is complete, because the unique_ptr in the header cannot delete a type
// it only knows by name.
Writer::Writer() = default;
Writer::~Writer() = default;

Result Writer::Open(const std::string &path, int width, int height, int rate, int soundRate)
{
    // Drops a file still being written without finishing it, so Close must come first if that file
    // is wanted.
    state.reset();
    QuietLibrary();
    // The even sizes come from YUV420P, which stores one colour sample per 2 x 2 pixels. A sound
    // rate of 0 means no sound track.
    if (width <= 0 || height <= 0 || width % 2 || height % 2 || width > MaxSide || height > MaxSide
        || rate <= 0 || soundRate < 0 || soundRate > 192000) {
        return ErrInvalidArg;
    }
    // Built in a local pointer and moved into the member only at the end, so after a failed Open
    // the writer counts as closed and the other calls return ErrInvalidArg.
    auto s = std::make_unique<State>();
    const std::string url = FileUrl(path);
    if (avformat_alloc_output_context2(&s->format, nullptr, "avi", url.c_str()) < 0) {
        return ErrGeneric;
    }
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) {
        return ErrBadFormat;
    }
    s->codec = avcodec_alloc_context3(codec);
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (!s->codec || !s->frame || !s->packet) {
        return ErrOutOfMemory;
    }
    s->codec->width = width;
    s->codec->height = height;
    // Picture n gets time stamp n and so is shown at n / rate seconds: at 25 per second, picture
    // 50 comes at 2.0.
    s->codec->time_base = AVRational { 1, rate };
    s->codec->framerate = AVRational { rate, 1 };
    s->codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // A key picture comes at least every 10 pictures, and without B-frames the packets leave in
    // the order the pictures were written.
    s->codec->gop_size = 10;
    s->codec->max_b_frames = 0;
    // Asks for a constant quantizer of 2, near the fine end of the scale, instead of a bit rate,
    // so the file size follows the content.
    s->codec->flags |= AV_CODEC_FLAG_QSCALE;
    s->codec->global_quality = FF_QP2LAMBDA * 2;
    // Must be set before the encoder is opened, as that is when it decides where its headers go.
    if (s->format->oformat->flags & AVFMT_GLOBALHEADER) {
        s->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(s->codec, codec, nullptr) < 0) {
        return ErrBadFormat;
    }
    s->stream = avformat_new_stream(s->format, nullptr);
    if (!s->stream || avcodec_parameters_from_context(s->stream->codecpar, s->codec) < 0) {
        return ErrGeneric;
    }
    s->stream->time_base = s->codec->time_base;
    if (soundRate > 0) {
        if (Result r = s->OpenSound(soundRate); r != Ok) {
            return r;
        }
    }
    // av_frame_get_buffer works out its allocation from these three fields, so they come first.
    s->frame->format = AV_PIX_FMT_YUV420P;
    s->frame->width = width;
    s->frame->height = height;
    if (av_frame_get_buffer(s->frame, 0) < 0) {
        return ErrOutOfMemory;
    }
    s->scale = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
        SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s->scale) {
        return ErrGeneric;
    }
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The file is created only after the encoders and streams are ready, so a refused setting does
    // not overwrite an existing file.
    int r = avio_open2(&s->format->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (r < 0) {
        return r == AVERROR(ENOENT) ? ErrNotFound : ErrGeneric;
    }
    // Needs every stream to be present already, so the sound track cannot be added after Open.
    if (avformat_write_header(s->format, nullptr) < 0) {
        return ErrGeneric;
    }
    state = std::move(s);
    return Ok;
}

Result Writer::Write(const std::uint32_t *argb)
{
    if (!state || !argb) {
        return ErrInvalidArg;
    }
    State &s = *state;
    // The encoder may still hold a reference to the buffer of the last picture. This gives the
    // frame a buffer of its own in that case, so the new pixels do not change the old picture.
    if (av_frame_make_writable(s.frame) < 0) {
        return ErrOutOfMemory;
    }
    const std::uint8_t *planes[4] = { reinterpret_cast<const std::uint8_t *>(argb) };
    const int pitches[4] = { s.codec->width * 4 };
    // The caller's rows must be packed, width x 4 bytes each, from the top down. The alpha byte is
    // lost, as YUV420P has no place for it.
    sws_scale(s.scale, planes, pitches, 0, s.codec->height, s.frame->data, s.frame->linesize);
    s.frame->pts = s.next++;
    // With the constant quantizer the encoder takes the quality from each frame, so it is set
    // every time.
    s.frame->quality = s.codec->global_quality;
    if (avcodec_send_frame(s.codec, s.frame) < 0) {
        return ErrGeneric;
    }
    return s.Drain(s.codec, s.stream);
}

Result Writer::WriteSound(const std::int16_t *stereo, int frames)
{
    // Also refuses a writer that was opened without a sound rate. Zero frames is allowed and
    // writes nothing.
    if (!state || !state->sound || !stereo || frames < 0) {
        return ErrInvalidArg;
    }
    State &s = *state;
    // Splits the sound into short packets that can be interleaved with the pictures: 2500 frames
    // go out as 1024, 1024 and 452.
    constexpr int Chunk = 1024;
    for (int done = 0; done < frames;) {
        const int n = std::min(Chunk, frames - done);
        // Each chunk gets a fresh buffer, since the encoder may keep a reference to the last one.
        // The unref also clears the fields, so they are all set again.
        av_frame_unref(s.soundFrame);
        s.soundFrame->format = AV_SAMPLE_FMT_S16;
        s.soundFrame->sample_rate = s.sound->sample_rate;
        s.soundFrame->nb_samples = n;
        if (av_channel_layout_copy(&s.soundFrame->ch_layout, &s.sound->ch_layout) < 0
            || av_frame_get_buffer(s.soundFrame, 0) < 0) {
            return ErrOutOfMemory;
        }
        // The offset counts values, two per frame, while the length counts bytes, four per frame:
        // the last chunk of 2500 starts at value 4096 and copies 1808 bytes.
        std::memcpy(s.soundFrame->data[0], stereo + std::size_t(done) * 2, std::size_t(n) * 4);
        s.soundFrame->pts = s.soundNext;
        s.soundNext += n;
        if (avcodec_send_frame(s.sound, s.soundFrame) < 0) {
            return ErrGeneric;
        }
        if (Result r = s.Drain(s.sound, s.soundStream); r != Ok) {
            return r;
        }
        done += n;
    }
    return Ok;
}

Result Writer::Close()
{
    if (!state) {
        return ErrInvalidArg;
    }
    State &s = *state;
    // A null frame tells the encoder that no more pictures come, and Drain then writes what it
    // still held.
    Result result
        = avcodec_send_frame(s.codec, nullptr) < 0 ? ErrGeneric : s.Drain(s.codec, s.stream);
    // The sound is flushed only when the pictures were; otherwise the first failure stands.
    if (s.sound && result == Ok) {
        result = avcodec_send_frame(s.sound, nullptr) < 0 ? ErrGeneric
                                                          : s.Drain(s.sound, s.soundStream);
    }
    // Written even after a failed flush, to close the file's structure round what did get in. The
    // header is known to exist, because Open sets state only after writing it.
    if (av_write_trailer(s.format) < 0) {
        result = ErrGeneric;
    }
    // Closes the file whatever the result, so a second Close returns ErrInvalidArg and the writer
    // may be opened again.
    state.reset();
    return result;
}

} // namespace platform::video
