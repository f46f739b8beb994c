// SPDX-License-Identifier: Zlib
#include "encoders/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "encoders/i420_conversion.h"
#include "encoders/output_file.h"

// Turns frames and their music into one video file with FFmpeg's libraries, working behind the
// caller on a lane of a worker queue. VideoEncoder::open chooses the codecs and opens everything
// at once; add_frame then queues one job a frame, and end queues the job that drains the encoders
// and ends the container. The bytes leave FFmpeg through write_packet into a PendingFile, so the
// final name is taken only when finish commits it. The caller and the jobs share stop_now, which
// cuts the work short, and the count of encoded frames, which finish compares with the frames
// taken. The encoding must outlive its jobs, so both finish and the destructor wait for the lane
// before it goes.
const char kCaptureLicence[] = "GPL-2.0-or-later, as it links x264 (Veltrane's own code: Zlib)";

namespace {

// How far the encoder may fall behind before the show waits for it.
constexpr std::size_t kFramesAhead = 3;
// How long the encoder may go on finishing after a stop signal that ended
// the render.
constexpr auto kFinishingAfterStop = std::chrono::seconds(10);
// Used for the buffer FFmpeg writes through and for the one it reads the file back with.
constexpr int kIoBufferBytes = 64 * 1024;

std::string said_by_ffmpeg(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Where the format wants it, the index goes before the frames, so that the
// video plays while it downloads.
bool moves_index_first(const std::string& path) {
    const std::string extension = lower_extension(path);
    return extension == ".mp4" || extension == ".mov" || extension == ".m4v";
}

// What a video of this name is made of.
struct Recipe {
    // These point to FFmpeg's own static descriptions, so nothing here is freed.
    const AVOutputFormat* format = nullptr;
    const AVCodec* video = nullptr;
    const AVCodec* audio = nullptr;
};

// The format by the extension alone (so that nothing else in the name,
// such as a frame number pattern, chooses it); H.264 and AAC in the
// extensions is_h264_video() names, VP9 and Opus in WebM, otherwise the
// format's own codecs.
bool choose_recipe(const std::string& path, Recipe& recipe, std::string& error) {
    const std::string extension = lower_extension(path);
    const std::string name = name_of(path_of(path).filename());
    // The stem is replaced by a plain word: "shot%04d.mp4" is looked up as "video.mp4".
    recipe.format = av_guess_format(nullptr, ("video" + extension).c_str(), nullptr);
    // A format for sound alone, such as WAV, is found by its extension but names no video codec,
    // so it is refused here too.
    if (!recipe.format || recipe.format->video_codec == AV_CODEC_ID_NONE) {
        error = "cannot write a video named " + name + ": no video format made here has the extension " + extension;
        return false;
    }
    // Looks an encoder up by name where one particular library is wanted, otherwise takes FFmpeg's
    // default for the codec. Only the first one missing is reported: when both are, the message
    // names the video encoder, which is asked for first.
    const auto encoder = [&](const char* by_name, AVCodecID by_id, const char* what) -> const AVCodec* {
        const AVCodec* codec = by_name ? avcodec_find_encoder_by_name(by_name) : avcodec_find_encoder(by_id);
        if (!codec && error.empty())
            error = "cannot write a video named " + name + ": the FFmpeg libraries here have no " + what + " encoder";
        return codec;
    };
    // The lookup above writes its reason only into an empty error, so text left by an earlier call
    // would hide it.
    error.clear();
    if (is_h264_video(path)) {
        recipe.video = encoder("libx264", AV_CODEC_ID_NONE, "H.264 (libx264)");
        recipe.audio = encoder(nullptr, AV_CODEC_ID_AAC, "AAC");
    } else if (extension == ".webm") {
        recipe.video = encoder("libvpx-vp9", AV_CODEC_ID_NONE, "VP9 (libvpx-vp9)");
        recipe.audio = encoder("libopus", AV_CODEC_ID_NONE, "Opus (libopus)");
    } else if (recipe.format->audio_codec == AV_CODEC_ID_NONE) {
        error = "cannot write a video named " + name + ": its format (" + recipe.format->name + ") holds no sound";
        return false;
    } else {
        recipe.video = encoder(nullptr, recipe.format->video_codec, avcodec_get_name(recipe.format->video_codec));
        recipe.audio = encoder(nullptr, recipe.format->audio_codec, avcodec_get_name(recipe.format->audio_codec));
    }
    return recipe.video && recipe.audio;
}

// Whether an encoder's list, closed by the value end, holds value. A null list is how FFmpeg says
// that the encoder sets no limit, so it counts as holding everything; a list that is there but
// lacks the value gives false.
template <typename T>
bool lists(const T* values, T value, T end) {
    for (; values && *values != end; ++values)
        if (*values == value) return true;
    return !values;
}

// A file of ours read by FFmpeg: the video's own, which an index put first
// is moved through in a second pass.
int read_from(void* opaque, std::uint8_t* buffer, int size) {
    // A short read is passed on as it is. Nothing read becomes AVERROR_EOF, because FFmpeg does
    // not take 0 from a read callback as the end.
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(opaque));
    return got > 0 ? static_cast<int>(got) : AVERROR_EOF;
}

// Answers FFmpeg's seeks on the file being read back, with the new position, or with the size when
// AVSEEK_SIZE asks for that.
std::int64_t seek_in(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<std::FILE*>(opaque);
#ifdef _WIN32
    // The 64-bit calls are needed because long has 32 bits on Windows, which would end a video's
    // reach at 2 GiB.
    const auto seek = [file](std::int64_t at, int from) { return _fseeki64(file, at, from); };
    const auto tell = [file] { return static_cast<std::int64_t>(_ftelli64(file)); };
#else
    const auto seek = [file](std::int64_t at, int from) { return fseeko(file, at, from); };
    const auto tell = [file] { return static_cast<std::int64_t>(ftello(file)); };
#endif
    // The size is found by going to the end, so the position is noted first and restored after:
    // FFmpeg expects this question to move nothing.
    if (whence & AVSEEK_SIZE) {
        const std::int64_t here = tell();
        if (seek(0, SEEK_END) != 0) return AVERROR(EIO);
        const std::int64_t size = tell();
        seek(here, SEEK_SET);
        return size;
    }
    // AVSEEK_FORCE is a flag FFmpeg may add to whence; the C library knows only the plain SEEK_
    // values, so it is taken off.
    return seek(offset, whence & ~AVSEEK_FORCE) == 0 ? tell() : AVERROR(EIO);
}

std::FILE* open_to_read(const std::string& name) {
#ifdef _WIN32
    // The wide name is used because Windows would read a narrow one in its own code page, not as
    // UTF-8.
    return _wfopen(path_of(name).c_str(), L"rb");
#else
    // The "e" closes the file in any program started meanwhile, where the C library knows that
    // letter.
    return std::fopen(name.c_str(), "rbe");
#endif
}

// Why a video holds fewer frames than it was given.
std::string frames_missing(const std::string& path, long frames, long taken, bool cut_short) {
    return path + " holds " + std::to_string(frames) + " of the " + std::to_string(taken) +
           " frames given to its encoder" +
           (cut_short ? ": a stop signal came while it was still at work, and ended it" : "");
}

}  // namespace

// Everything FFmpeg's libraries hold for one video, used only on the
// encoder's thread once it is open.
struct VideoEncoder::Encoding {
    VideoSettings settings;
    // As a member it is destroyed after the destructor's body has freed FFmpeg's objects; unless
    // it was committed, the temporary file goes then.
    PendingFile file;
    // Kept apart from the file's length, since a muxer goes back to fill in sizes it did not know
    // at first and then continues at the end.
    std::uint64_t position = 0;  // where FFmpeg writes next
    // Once set it stays set: write_packet refuses all later writes, and failure() reports this
    // reason rather than the error code that followed from it.
    std::string write_failure;   // the file's own reason, when a write failed

    // These are owned here and stay null until made, so the destructor can clear up after an open
    // that failed halfway.
    AVFormatContext* container = nullptr;
    AVIOContext* output = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* music = nullptr;
    std::vector<std::uint8_t> converted;  // music in the encoder's format, on its way into the FIFO
    ColourMatrix matrix = ColourMatrix::Bt709;
    // The next picture's timestamp, counted in frames; next_sample below is the music's, counted
    // in samples at the encoder's rate.
    std::int64_t next_picture = 0;
    std::int64_t next_sample = 0;
    bool header_written = false;

    // Points at the VideoEncoder's own counter, which can still be read when this object is gone.
    std::atomic<long>* frames_encoded = nullptr;
    // Set when a stop signal cuts the encoding short: the jobs still queued
    // then do nothing.
    std::atomic<bool> stop_now = false;
    // Set by the last job, once the container is ended.
    bool ended = false;

    ~Encoding() {
        av_packet_free(&packet);
        av_frame_free(&picture);
        av_frame_free(&sound);
        swr_free(&resampler);
        if (music) av_audio_fifo_free(music);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        // The buffer is freed through the context, not through the pointer it was made with,
        // because FFmpeg may have replaced it. The context does not free it itself, so it has to
        // go first.
        if (output) av_freep(&output->buffer);
        avio_context_free(&output);
        avformat_free_context(container);
    }

    // What went wrong, in the user's words: the file's own reason when a
    // write failed, otherwise FFmpeg's.
    std::string failure(const std::string& doing, int code) const {
        // FFmpeg only learns EIO from write_packet, so its own text would say less than the file's
        // reason.
        if (!write_failure.empty()) return write_failure;
        return "cannot write " + settings.path + ": " + doing + ": " + said_by_ffmpeg(code);
    }

    // FFmpeg's way into the file: writes at position, which moves on only when all the bytes were
    // written. After one failure nothing more is written, so no later part lands behind a gap.
    static int write_packet(void* opaque, std::uint8_t* bytes, int size) {
        auto* self = static_cast<Encoding*>(opaque);
        if (!self->write_failure.empty()) return AVERROR(EIO);
        if (!self->file.write_at(self->position, bytes, static_cast<std::size_t>(size), self->write_failure))
            return AVERROR(EIO);
        self->position += static_cast<std::uint64_t>(size);
        return size;
    }

    // Moves only position; the file itself is told where to write by write_packet. With a length
    // of 1000, SEEK_END and -100 give 900. A place past the end is accepted, as write_at allows
    // it, and one before the start is refused.
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<Encoding*>(opaque);
        const auto length = static_cast<std::int64_t>(self->file.bytes_written());
        switch (whence & ~AVSEEK_FORCE) {
        // Only a question: position stays where it is.
        case AVSEEK_SIZE: return length;
        case SEEK_SET: break;
        case SEEK_CUR: offset += static_cast<std::int64_t>(self->position); break;
        case SEEK_END: offset += length; break;
        default: return AVERROR(EINVAL);
        }
        if (offset < 0) return AVERROR(EINVAL);
        self->position = static_cast<std::uint64_t>(offset);
        return offset;
    }

    // A muxer that reads back what it wrote (the index put first) asks for
    // the video's own file, and nothing else is opened.
    static int open_again(AVFormatContext* context, AVIOContext** pb, const char* url, int flags, AVDictionary**) {
        // The container's opaque pointer is set in open(), before the muxer can call this.
        auto* self = static_cast<Encoding*>(context->opaque);
        // The name is compared with the temporary one, which open() gave the container as its url;
        // a request to write, or for another name, is refused.
        if ((flags & AVIO_FLAG_WRITE) || self->file.name() != url) return AVERROR(EPERM);
        std::FILE* file = open_to_read(self->file.name());
        if (!file) return AVERROR(EIO);
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
        *pb = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 0, file, read_from, nullptr, seek_in) : nullptr;
        // From here the FILE belongs to the context as its opaque pointer, and close_again closes
        // it. When no context could be made, both the buffer and the file are still ours to
        // release.
        if (*pb) return 0;
        av_free(buffer);
        std::fclose(file);
        return AVERROR(ENOMEM);
    }

    // Undoes open_again. The file is closed and the buffer freed while the context that points to
    // them still exists.
    static int close_again(AVFormatContext*, AVIOContext* pb) {
        std::fclose(static_cast<std::FILE*>(pb->opaque));
        av_freep(&pb->buffer);
        avio_context_free(&pb);
        return 0;
    }

    bool open(const Recipe& recipe, std::string& error);
    bool open_video(const AVCodec* codec, std::string& error);
    bool open_audio(const AVCodec* codec, std::string& error);
    bool encode(const FrameImage& frame, const std::vector<std::int16_t>& samples, std::string& error);
    bool encode_music(bool last, std::string& error);
    bool send(AVCodecContext* encoder, AVStream* stream, AVFrame* frame, std::string& error);
    bool end(std::string& error);
};

// Sets up the video encoder, the one picture reused for every frame, and the stream. A false with
// error left empty means that memory ran out; open() puts that into words.
bool VideoEncoder::Encoding::open_video(const AVCodec* codec, std::string& error) {
    video = avcodec_alloc_context3(codec);
    if (!video) return false;
    video->width = settings.width;
    video->height = settings.height;
    // One tick is one frame, so a picture's number is its timestamp: at 60 frames a second,
    // picture 90 is shown at 1.5 seconds.
    video->time_base = {1, settings.fps};
    video->framerate = {settings.fps, 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    if (!lists(codec->pix_fmts, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE)) {
        error = "cannot write " + settings.path + ": the " + codec->name + " encoder takes no I420 frames";
        return false;
    }
    // The video says what its numbers mean, as the frames were converted.
    matrix = colour_matrix_for_height(settings.height);
    const bool bt709 = matrix == ColourMatrix::Bt709;
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    video->color_primaries = bt709 ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    video->color_trc = bt709 ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
    // Such containers keep the codec's headers once, in their own header, instead of in the
    // stream. The encoder has to know before it is opened.
    if (container->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    // These two options are set for libx264 alone; other encoders open with their defaults.
    if (is_h264_video(settings.path)) {
        av_dict_set(&options, "preset", settings.preset.c_str(), 0);
        av_dict_set(&options, "crf", std::to_string(settings.crf).c_str(), 0);
    }
    const int opened = avcodec_open2(video, codec, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed whether
    // the opening worked or not.
    av_dict_free(&options);
    if (opened < 0) {
        error = "cannot write " + settings.path + ": the " + codec->name + " encoder refuses " +
                std::to_string(settings.width) + "x" + std::to_string(settings.height) + " frames at " +
                std::to_string(settings.fps) + " a second: " + said_by_ffmpeg(opened);
        return false;
    }
    picture = av_frame_alloc();
    if (!picture) return false;
    picture->format = video->pix_fmt;
    picture->width = video->width;
    picture->height = video->height;
    picture->color_range = video->color_range;
    picture->colorspace = video->colorspace;
    picture->color_primaries = video->color_primaries;
    picture->color_trc = video->color_trc;
    // The buffer's size follows from the format, width and height, which therefore have to be set
    // first.
    if (av_frame_get_buffer(picture, 0) < 0) return false;
    video_stream = avformat_new_stream(container, nullptr);
    // Copied only after the encoder is opened, since the headers the container needs are made by
    // the opening.
    if (!video_stream || avcodec_parameters_from_context(video_stream->codecpar, video) < 0) return false;
    // Only a wish: avformat_write_header may choose another time base, which is why send()
    // rescales each packet.
    video_stream->time_base = video->time_base;
    return true;
}

// Sets up the music's way: 16-bit stereo at the capture's rate goes through the resampler into the
// FIFO, and from there in frames of the encoder's size to the encoder. As in open_video, false
// with an empty error means out of memory.
bool VideoEncoder::Encoding::open_audio(const AVCodec* codec, std::string& error) {
    audio = avcodec_alloc_context3(codec);
    if (!audio) return false;
    // The music's own rate where the encoder takes it (Opus does not).
    int rate = settings.rate;
    // With 44100 and an encoder that lists 48000 but not 44100, the rate becomes 48000; if neither
    // is listed, the first one is taken. A null list accepts the music's rate, so its first entry
    // is never read.
    if (!lists(codec->supported_samplerates, rate, 0))
        rate = lists(codec->supported_samplerates, 48000, 0) ? 48000 : codec->supported_samplerates[0];
    audio->sample_rate = rate;
    audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (av_channel_layout_copy(&audio->ch_layout, &stereo) < 0) return false;
    // One tick is one sample, to match the timestamps encode_music gives.
    audio->time_base = {1, rate};
    if (container->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(audio, codec, nullptr);
    if (opened < 0) {
        error = "cannot write " + settings.path + ": the " + codec->name +
                " encoder refuses the music: " + said_by_ffmpeg(opened);
        return false;
    }
    if (swr_alloc_set_opts2(&resampler, &audio->ch_layout, audio->sample_fmt, rate, &stereo, AV_SAMPLE_FMT_S16,
                            settings.rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0)
        return false;
    const int frame_samples = audio->frame_size > 0 ? audio->frame_size : 1024;
    // Only a starting size: the FIFO grows when more is written to it.
    music = av_audio_fifo_alloc(audio->sample_fmt, 2, 4 * frame_samples);
    sound = av_frame_alloc();
    if (!music || !sound) return false;
    sound->format = audio->sample_fmt;
    // The buffer is made for a full frame; encode_music sets the count anew for each frame it
    // sends.
    sound->nb_samples = frame_samples;
    sound->sample_rate = rate;
    if (av_channel_layout_copy(&sound->ch_layout, &stereo) < 0 || av_frame_get_buffer(sound, 0) < 0) return false;
    audio_stream = avformat_new_stream(container, nullptr);
    if (!audio_stream || avcodec_parameters_from_context(audio_stream->codecpar, audio) < 0) return false;
    audio_stream->time_base = audio->time_base;
    return true;
}

// Creates the temporary file first, then the container writing into it, both encoders, and the
// header last, as that describes the streams. Whatever fails, the destructor releases what was
// made.
bool VideoEncoder::Encoding::open(const Recipe& recipe, std::string& error) {
    if (!file.create(settings.path, true, error, settings.replace)) return false;
    const auto out_of_memory = [&] {
        // Keeps a more exact reason when a step gave one; the steps that fail without a word are
        // put down to memory.
        if (error.empty()) error = "cannot write " + settings.path + ": out of memory";
        return false;
    };
    // The test for an empty error above relies on this.
    error.clear();
    if (avformat_alloc_output_context2(&container, recipe.format, nullptr, nullptr) < 0) return out_of_memory();
    // For FFmpeg's messages; the file is ours, never opened by that name.
    container->url = av_strdup(file.name().c_str());
    container->opaque = this;
    container->io_open = open_again;
    container->io_close2 = close_again;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer || !container->url) {
        av_free(buffer);
        return out_of_memory();
    }
    output = avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, write_packet, seek);
    // The buffer passes to the context only when there is one, so here it is still freed by hand.
    if (!output) {
        av_free(buffer);
        return out_of_memory();
    }
    container->pb = output;
    packet = av_packet_alloc();
    if (!packet || !open_video(recipe.video, error) || !open_audio(recipe.audio, error)) return out_of_memory();

    AVDictionary* options = nullptr;
    // With this flag the muxer moves the index when the trailer is written, reading the file back
    // through open_again.
    if (moves_index_first(settings.path)) av_dict_set(&options, "movflags", "+faststart", 0);
    const int written = avformat_write_header(container, &options);
    av_dict_free(&options);
    if (written < 0) {
        error = failure("the container refuses the streams", written);
        return false;
    }
    header_written = true;
    // The header may still sit in FFmpeg's buffer. Flushing it makes a failed write show now,
    // before the first frame is taken.
    avio_flush(output);
    if (!write_failure.empty()) {
        error = write_failure;
        return false;
    }
    return true;
}

// Hands the encoder a frame (null: the end), then writes every packet it
// has ready.
bool VideoEncoder::Encoding::send(AVCodecContext* encoder, AVStream* stream, AVFrame* frame, std::string& error) {
    // The encoder may keep its own reference to the frame, which is why the callers make their
    // frame writable before filling it again.
    const int sent = avcodec_send_frame(encoder, frame);
    if (sent < 0) {
        error = failure(std::string("the ") + encoder->codec->name + " encoder failed", sent);
        return false;
    }
    for (;;) {
        // Once a stop signal cuts finishing short, what is still inside the
        // encoder stays there.
        if (!frame && stop_now) return true;
        const int received = avcodec_receive_packet(encoder, packet);
        // Neither is a failure: the encoder wants more input before it gives another packet, or it
        // was told of the end and is empty.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
        if (received < 0) {
            error = failure(std::string("the ") + encoder->codec->name + " encoder failed", received);
            return false;
        }
        // Each picture lasts a frame; a last one said to last nothing would
        // not be shown.
        if (stream == video_stream && packet->duration == 0) packet->duration = 1;
        // From the encoder's ticks to the stream's: at 60 frames a second and a stream base of
        // 1/90000, picture 3 moves from 3 to 4500 and a duration of 1 becomes 1500. The duration
        // therefore has to be set before this.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, ready for the next
        // turn. It may hold packets back to put sound and pictures in order.
        const int written = av_interleaved_write_frame(container, packet);
        // A write can fail while the muxer reports success, so the file's own record is looked at
        // too.
        if (written < 0 || !write_failure.empty()) {
            error = failure("the container refuses a packet", written);
            return false;
        }
        // Counted once the muxer has accepted the packet, so pictures still inside the encoder are
        // not included; finish() relies on that.
        if (stream == video_stream) ++*frames_encoded;
    }
}

// Encodes the music in whole frames of the encoder's; with last, also what
// is left, and the encoder's end.
bool VideoEncoder::Encoding::encode_music(bool last, std::string& error) {
    for (;;) {
        const int held = av_audio_fifo_size(music);
        const int samples = std::min(held, audio->frame_size > 0 ? audio->frame_size : held);
        // With 735 samples a picture and encoder frames of 1024, the first picture's music waits;
        // after the second, 1470 are held, 1024 leave and 446 stay. With last, those 446 go as a
        // short frame.
        if (samples == 0 || (!last && audio->frame_size > 0 && held < audio->frame_size)) break;
        // The encoder may still be reading the previous samples; if so, the frame gets a buffer of
        // its own.
        if (av_frame_make_writable(sound) < 0) return false;
        sound->nb_samples = samples;
        if (av_audio_fifo_read(music, reinterpret_cast<void**>(sound->data), samples) < samples) return false;
        sound->pts = next_sample;
        next_sample += samples;
        if (!send(audio, audio_stream, sound, error)) return false;
    }
    return !last || send(audio, audio_stream, nullptr, error);
}

bool VideoEncoder::Encoding::encode(const FrameImage& frame, const std::vector<std::int16_t>& samples,
                                    std::string& error) {
    // The picture's planes were made for the size given at opening, so a frame of another size
    // must not reach the conversion.
    if (frame.width != video->width || frame.height != video->height) {
        error = "cannot write " + settings.path + ": a frame of " + std::to_string(frame.width) + "x" +
                std::to_string(frame.height) + " came for a video of " + std::to_string(video->width) + "x" +
                std::to_string(video->height);
        return false;
    }
    // An encoder that looks ahead still refers to earlier pictures, and writing into a shared
    // buffer would change them.
    if (av_frame_make_writable(picture) < 0) {
        error = "cannot write " + settings.path + ": out of memory";
        return false;
    }
    convert_to_i420(frame, matrix,
                    {picture->data[0], picture->data[1], picture->data[2], picture->linesize[0], picture->linesize[1],
                     picture->linesize[2]});
    picture->pts = next_picture++;
    if (!send(video, video_stream, picture, error)) return false;

    // The music, converted (and resampled where the encoder wants another
    // rate) into the FIFO, leaves it in the encoder's frames.
    const int in_samples = static_cast<int>(samples.size() / 2);
    // An upper limit that includes what the resampler held back from earlier calls; the number
    // really made is got, below.
    const int out_samples = swr_get_out_samples(resampler, in_samples);
    // At least one sample is asked for, since a size for none is an error and a frame may come
    // without music. With an alignment of 1 there is no padding: 735 stereo samples of 4 bytes
    // take 5880.
    const int bytes = av_samples_get_buffer_size(nullptr, 2, std::max(out_samples, 1), audio->sample_fmt, 1);
    if (bytes < 0) return false;
    converted.resize(static_cast<std::size_t>(bytes));
    std::uint8_t* planes[2] = {converted.data(), nullptr};
    // A planar format keeps each channel in its own half, so for those 5880 bytes the second
    // starts at 2940. An interleaved one uses the first pointer alone.
    if (av_sample_fmt_is_planar(audio->sample_fmt)) planes[1] = converted.data() + bytes / 2;
    const auto* in = reinterpret_cast<const std::uint8_t*>(samples.data());
    const int got = swr_convert(resampler, planes, out_samples, &in, in_samples);
    if (got < 0 || av_audio_fifo_write(music, reinterpret_cast<void**>(planes), got) < got) {
        error = "cannot write " + settings.path + ": the music could not be converted";
        return false;
    }
    return encode_music(false, error);
}

// The last job's work. The order matters: the resampler's rest has to be in the FIFO before the
// music is ended, and both encoders have to be drained before the trailer. After a stop signal the
// draining is skipped, but the trailer is still written, so the packets already in the file make a
// finished video.
bool VideoEncoder::Encoding::end(std::string& error) {
    // What the resampler holds back, then every encoder's last packets.
    const int delayed = swr_get_out_samples(resampler, 0);
    if (delayed > 0 && !stop_now) {
        const int bytes = av_samples_get_buffer_size(nullptr, 2, delayed, audio->sample_fmt, 1);
        converted.resize(static_cast<std::size_t>(std::max(bytes, 0)));
        std::uint8_t* planes[2] = {converted.data(), nullptr};
        if (av_sample_fmt_is_planar(audio->sample_fmt)) planes[1] = converted.data() + bytes / 2;
        // No input tells the resampler that the music is over, so it gives up the samples it was
        // keeping for its filter.
        const int got = swr_convert(resampler, planes, delayed, nullptr, 0);
        if (got > 0) av_audio_fifo_write(music, reinterpret_cast<void**>(planes), got);
    }
    if (!stop_now && (!encode_music(true, error) || !send(video, video_stream, nullptr, error))) return false;
    const int ended = av_write_trailer(container);
    header_written = false;
    // The trailer's last bytes may still be in the buffer, and their failure would show only in
    // write_failure.
    avio_flush(output);
    if (ended < 0 || !write_failure.empty()) {
        error = failure("the container could not be ended", ended);
        return false;
    }
    return true;
}

// Needs only the name and the installed codecs, so a capture can be refused before it renders. The
// recipe found is dropped; open() chooses it again.
bool check_video_path(const std::string& path, std::string& error) {
    if (!check_output_name(path, error)) return false;
    if (lower_extension(path).empty()) {
        error = "cannot write " + path + ": the video's format is chosen by its extension, and it has none";
        return false;
    }
    Recipe recipe;
    return choose_recipe(path, recipe, error);
}

VideoEncoder::VideoEncoder(WorkerQueue& queue, std::function<bool()> stop_asked)
    : queue_(queue), lane_(queue.add_lane(kFramesAhead, true)), stop_asked_(std::move(stop_asked)) {}

// Jobs still queued do nothing once the encoding is gone.
VideoEncoder::~VideoEncoder() {
    // Empty when nothing was opened, or when finish() has taken the encoding already.
    if (!encoding_) return;
    // Set before the wait, so that queued frames are passed over rather than encoded. The wait is
    // needed because the jobs hold a plain reference to the encoding.
    encoding_->stop_now = true;
    std::string ignored;
    queue_.wait(lane_, ignored);
}

bool VideoEncoder::open(const VideoSettings& settings, std::string& error) {
    Recipe recipe;
    if (!check_video_path(settings.path, error) || !choose_recipe(settings.path, recipe, error)) return false;
    // This holds for the whole process; failures are reported through error instead.
    av_log_set_level(AV_LOG_QUIET);
    encoding_ = std::make_unique<Encoding>();
    encoding_->settings = settings;
    encoding_->frames_encoded = &frames_encoded_;
    if (!encoding_->open(recipe, error)) {
        // Also removes the temporary file.
        encoding_.reset();
        return false;
    }
    return true;
}

bool VideoEncoder::add_frame(std::shared_ptr<const FrameImage> frame,
                             std::shared_ptr<const std::vector<std::int16_t>> samples, std::string& error) {
    // The job keeps this reference, not the pointer member, and shares ownership of the frame and
    // its samples, so the caller may let go of both at once.
    Encoding& encoding = *encoding_;
    const bool added = queue_.add(
        lane_,
        [&encoding, frame = std::move(frame), samples = std::move(samples)](std::string& why) {
            return encoding.stop_now || encoding.encode(*frame, *samples, why);
        },
        error, stop_asked_);
    // Only frames the queue accepted are counted, as finish() expects each of them in the file.
    if (added) ++frames_taken_;
    return added;
}

bool VideoEncoder::end(std::string& error) {
    // Without a frame no last job is queued, so ended stays false and finish() keeps no file.
    if (!encoding_ || frames_taken_ == 0) return true;
    // The time allowed is counted from here, not from the stop signal, and is set before the job
    // is queued. watch_finishing() uses it only when the render was interrupted.
    finish_by_ = std::chrono::steady_clock::now() + kFinishingAfterStop;
    Encoding& encoding = *encoding_;
    return queue_.add(
        lane_,
        [&encoding](std::string& why) {
            encoding.ended = encoding.end(why);
            return encoding.ended;
        },
        error);
}

// To be called repeatedly between end() and finish(), since it only looks at the clock and the
// stop signal and never waits. If end() ran 2 seconds after the signal that ended the render, the
// encoding is cut short 12 seconds after that signal.
void VideoEncoder::watch_finishing(bool interrupted) {
    if (!encoding_) return;
    // A stop signal that comes now ends the encoding at once; one that ended
    // the render leaves it a few seconds to finish.
    if (interrupted ? std::chrono::steady_clock::now() > finish_by_ : stop_asked_ && stop_asked_())
        encoding_->stop_now = true;
}

bool VideoEncoder::finish(bool interrupted, std::string& error) {
    if (!encoding_) return true;
    std::string ignored;
    // After this no job runs, so the encoding's plain members can be read here and the encoding
    // can be destroyed.
    queue_.wait(lane_, ignored);
    // Taken out of the member, so that every return below closes it, and removes the temporary
    // file unless it was committed. A second call finds nothing and returns true.
    const std::unique_ptr<Encoding> encoding = std::move(encoding_);
    // A video of no frame is no video, nor is one whose encoding failed: an
    // older file stays as it was.
    if (frames_taken_ == 0 || !encoding->ended) return true;
    interrupted = interrupted || encoding->stop_now || (stop_asked_ && stop_asked_());
    const long frames = frames_encoded_.load();
    // With 300 frames taken and 300 encoded the video is complete and is committed, even after a
    // stop signal. With 297 it is kept only if the capture was interrupted, and the result is
    // false either way.
    if (frames == frames_taken_) return encoding->file.commit(error);
    error = frames_missing(encoding->settings.path, frames, frames_taken_, encoding->stop_now);
    // Interrupted, the frames that made it into a whole file are worth
    // keeping.
    if (interrupted && frames > 0) {
        std::string not_renamed;
        // A failed renaming is added to the message about missing frames, so neither reason is
        // lost.
        if (!encoding->file.commit(not_renamed)) error += "; " + not_renamed;
        return false;
    }
    if (interrupted) error += "; no video was kept";
    return false;
}
