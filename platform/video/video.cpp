// Video files over FFmpeg: libavformat reads the container, libavcodec
// decodes and encodes, libswscale converts between the codec's pictures and
// 32-bit BGRA.
#include "platform/video/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <mutex>
#include <utility>

namespace platform::video {

namespace {

std::mutex OpenMutex;
OpenFunction OpenOverride;

// The library's own messages go nowhere: every failure reaches the caller
// as a result, which the caller logs.
void QuietLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Only the local file system: a name that looks like a protocol or a
// playlist entry must not make the library open anything else.
std::string FileUrl(const std::string &path)
{
    return "file:" + path;
}

class FfmpegDecoder : public Decoder {
public:
    ~FfmpegDecoder() override
    {
        sws_freeContext(scale_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
    }

    Result Open(const std::string &path)
    {
        AVDictionary *options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const AVInputFormat *avi = av_find_input_format("avi");
        int r = avformat_open_input(&format_, FileUrl(path).c_str(), avi, &options);
        av_dict_free(&options);
        if (r < 0) {
            return r == AVERROR(ENOENT) ? ErrNotFound : ErrBadFormat;
        }
        if (avformat_find_stream_info(format_, nullptr) < 0) {
            return ErrBadFormat;
        }
        const AVCodec *codec = nullptr;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec) {
            return ErrBadFormat;
        }
        AVStream *st = format_->streams[stream_];
        const int w = st->codecpar->width, h = st->codecpar->height;
        if (w <= 0 || h <= 0 || w > MaxSide || h > MaxSide) {
            return ErrBadFormat;
        }
        codec_ = avcodec_alloc_context3(codec);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!codec_ || !frame_ || !packet_) {
            return ErrOutOfMemory;
        }
        if (avcodec_parameters_to_context(codec_, st->codecpar) < 0
            || avcodec_open2(codec_, codec, nullptr) < 0) {
            return ErrBadFormat;
        }
        width_ = w;
        height_ = h;
        timeBase_ = av_q2d(st->time_base);
        AVRational rate = av_guess_frame_rate(format_, st, nullptr);
        rate_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
        return Ok;
    }

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    double FrameRate() const override { return rate_; }

    Result Next(Frame &out) override
    {
        for (;;) {
            int r = avcodec_receive_frame(codec_, frame_);
            if (r == 0) {
                Result converted = Convert(out);
                av_frame_unref(frame_);
                return converted;
            }
            if (r == AVERROR_EOF) {
                return EndOfStream;
            }
            if (r != AVERROR(EAGAIN)) {
                return ErrGeneric;
            }
            if (draining_) {
                return EndOfStream;
            }
            r = av_read_frame(format_, packet_);
            if (r == AVERROR_EOF) {
                // Flush the pictures the decoder still holds.
                draining_ = true;
                if (avcodec_send_packet(codec_, nullptr) < 0) {
                    return EndOfStream;
                }
                continue;
            }
            if (r < 0) {
                return ErrGeneric;
            }
            if (packet_->stream_index == stream_) {
                r = avcodec_send_packet(codec_, packet_);
                if (r < 0 && r != AVERROR(EAGAIN)) {
                    av_packet_unref(packet_);
                    return ErrGeneric;
                }
            }
            av_packet_unref(packet_);
        }
    }

private:
    Result Convert(Frame &out)
    {
        if (frame_->width != width_ || frame_->height != height_) {
            return ErrBadFormat; // the size may not change mid-stream
        }
        scale_ = sws_getCachedContext(scale_, width_, height_, AVPixelFormat(frame_->format),
            width_, height_, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scale_) {
            return ErrBadFormat;
        }
        out.width = width_;
        out.height = height_;
        out.argb.resize(std::size_t(width_) * std::size_t(height_));
        std::uint8_t *planes[4] = { reinterpret_cast<std::uint8_t *>(out.argb.data()) };
        int pitches[4] = { width_ * 4 };
        sws_scale(scale_, frame_->data, frame_->linesize, 0, height_, planes, pitches);
        const std::int64_t pts = frame_->best_effort_timestamp;
        out.time = pts != AV_NOPTS_VALUE ? double(pts) * timeBase_
            : rate_ > 0.0                ? double(count_) / rate_
                                         : 0.0;
        count_++;
        return Ok;
    }

    AVFormatContext *format_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
    SwsContext *scale_ = nullptr;
    int stream_ = -1;
    int width_ = 0, height_ = 0;
    double timeBase_ = 0.0, rate_ = 0.0;
    std::int64_t count_ = 0;
    bool draining_ = false;
};

class FakeDecoder : public Decoder {
public:
    FakeDecoder(int width, int height, int count, double rate, FillFunction fill, int failAt)
        : width_(width)
        , height_(height)
        , count_(count)
        , rate_(rate)
        , fill_(std::move(fill))
        , failAt_(failAt)
    {
    }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    double FrameRate() const override { return rate_; }
    Result Next(Frame &out) override
    {
        if (next_ == failAt_) {
            return ErrGeneric;
        }
        if (next_ >= count_) {
            return EndOfStream;
        }
        out.width = width_;
        out.height = height_;
        out.time = rate_ > 0.0 ? double(next_) / rate_ : 0.0;
        out.argb.assign(std::size_t(width_) * std::size_t(height_), 0xFF000000u);
        if (fill_) {
            fill_(next_, out.argb.data());
        }
        next_++;
        return Ok;
    }

private:
    int width_, height_, count_;
    double rate_;
    FillFunction fill_;
    int failAt_;
    int next_ = 0;
};

} // namespace

std::unique_ptr<Decoder> OpenFile(const std::string &path, Result &result)
{
    {
        std::lock_guard<std::mutex> lock(OpenMutex);
        if (OpenOverride) {
            return OpenOverride(path, result);
        }
    }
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

void SetOpenFunction(OpenFunction open)
{
    std::lock_guard<std::mutex> lock(OpenMutex);
    OpenOverride = std::move(open);
}

// ---------------------------------------------------------------------------------------------
// Writer

struct Writer::State {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *scale = nullptr;
    std::int64_t next = 0;
    bool headerWritten = false;

    ~State()
    {
        sws_freeContext(scale);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) {
            avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Moves every packet the encoder has ready into the file.
    Result Drain()
    {
        for (;;) {
            int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                return Ok;
            }
            if (r < 0) {
                return ErrGeneric;
            }
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            r = av_interleaved_write_frame(format, packet);
            av_packet_unref(packet);
            if (r < 0) {
                return ErrGeneric;
            }
        }
    }
};

Writer::Writer() = default;
Writer::~Writer() = default;

Result Writer::Open(const std::string &path, int width, int height, int rate)
{
    state_.reset();
    QuietLibrary();
    if (width <= 0 || height <= 0 || width % 2 || height % 2 || width > MaxSide || height > MaxSide
        || rate <= 0) {
        return ErrInvalidArg;
    }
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
    s->codec->time_base = AVRational { 1, rate };
    s->codec->framerate = AVRational { rate, 1 };
    s->codec->pix_fmt = AV_PIX_FMT_YUV420P;
    s->codec->gop_size = 10;
    s->codec->max_b_frames = 0;
    s->codec->flags |= AV_CODEC_FLAG_QSCALE;
    s->codec->global_quality = FF_QP2LAMBDA * 2;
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
    int r = avio_open2(&s->format->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (r < 0) {
        return r == AVERROR(ENOENT) ? ErrNotFound : ErrGeneric;
    }
    if (avformat_write_header(s->format, nullptr) < 0) {
        return ErrGeneric;
    }
    s->headerWritten = true;
    state_ = std::move(s);
    return Ok;
}

Result Writer::Write(const std::uint32_t *argb)
{
    if (!state_ || !argb) {
        return ErrInvalidArg;
    }
    State &s = *state_;
    if (av_frame_make_writable(s.frame) < 0) {
        return ErrOutOfMemory;
    }
    const std::uint8_t *planes[4] = { reinterpret_cast<const std::uint8_t *>(argb) };
    const int pitches[4] = { s.codec->width * 4 };
    sws_scale(s.scale, planes, pitches, 0, s.codec->height, s.frame->data, s.frame->linesize);
    s.frame->pts = s.next++;
    s.frame->quality = s.codec->global_quality;
    if (avcodec_send_frame(s.codec, s.frame) < 0) {
        return ErrGeneric;
    }
    return s.Drain();
}

Result Writer::Close()
{
    if (!state_) {
        return ErrInvalidArg;
    }
    State &s = *state_;
    Result result = avcodec_send_frame(s.codec, nullptr) < 0 ? ErrGeneric : s.Drain();
    if (av_write_trailer(s.format) < 0) {
        result = ErrGeneric;
    }
    state_.reset();
    return result;
}

} // namespace platform::video
