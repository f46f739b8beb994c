/*
 * Encodes RGB frames as PNG in memory with libpng, then puts each on disk through PendingFile. The
 * pool spreads that work over threads: add queues a frame, work takes it and calls write_png
 * outside the lock, and finish lets the queue run empty and joins the threads. One mutex and one
 * condition variable serve both sides. The first failure is kept in failure_, empties the queue
 * and makes later adds fail.
 */
#include "png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>

#include "output_file.h"

namespace {

void on_png_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    // libpng does not allow an error handler to return. The jump lands at encode's setjmp and runs
    // no destructors, so encode keeps no local object after that point that needs one.
    std::longjmp(png_jmpbuf(png), 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void append_to(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

// Given no flush function, libpng would use its own, which treats the io pointer as a FILE; here
// it is a vector.
void nothing_to_flush(png_structp) {}

// Each row is filtered against the one above it, and zlib looks only for runs:
// the frames' flat colours and gradients keep files near the default
// settings' size at a quarter of their time.
bool encode(std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& rgb, int width, int height,
            std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
    if (!png) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first and 1 when on_png_error jumps back, so this branch cleans up after
    // an error in any libpng call below.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (error.empty()) error = "out of memory";
        return false;
    }
    png_set_write_fn(png, &file, append_to, nothing_to_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    // Rows are packed without padding, so rgb must hold width * height * 3 bytes: 640 by 480 takes
    // 921600.
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * row_bytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height,
               std::string& error, bool* replaced) {
    std::vector<std::uint8_t> file;
    // Only a first guess at the size, to save reallocations; append_to grows the vector past it.
    file.reserve(rgb.size() / 4);
    if (!encode(file, rgb, width, height, error)) {
        error = "cannot write " + path + ": " + error;
        return false;
    }
    PendingFile frame;
    const bool written = frame.create(path, false, error, Replace::RegularFile) &&
                         frame.write(file.data(), file.size(), error) && frame.commit(error);
    if (replaced) *replaced = frame.replaced();
    return written;
}

// The browser build has no threads: there, a frame is written as it is added.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreadsAvailable = false;
#else
constexpr bool kThreadsAvailable = true;
#endif

PngWritingPool::PngWritingPool(int width, int height) : width_(width), height_(height) {
    // hardware_concurrency may return 0 when it cannot tell, hence at least one thread.
    const int threads = kThreadsAvailable ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 0;
    // Counts waiting frames only: with 8 threads, 16 may wait while 8 more are being written.
    capacity_ = 2 * static_cast<std::size_t>(threads);
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

PngWritingPool::~PngWritingPool() {
    std::string ignored;
    // Needed before threads_ is destroyed: destroying a thread that was not joined ends the
    // program.
    finish(ignored);
}

bool PngWritingPool::add(std::string path, std::vector<std::uint8_t> rgb, std::string& error) {
    if (threads_.empty()) {
        // finish empties threads_, so an add after it comes here even in a pool that had threads,
        // and closing_ turns it away.
        if (!failure_.empty() || closing_) {
            error = failure_.empty() ? "no more frames are taken" : failure_;
            return false;
        }
        bool replaced = false;
        const bool written = write_png(path, rgb, width_, height_, error, &replaced);
        if (replaced) replaced_.push_back(path);
        if (written) return true;
        failure_ = error;
        return false;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < capacity_ || !failure_.empty(); });
    if (!failure_.empty() || closing_) {
        error = failure_.empty() ? "no more frames are taken" : failure_;
        return false;
    }
    queue_.push_back({std::move(path), std::move(rgb)});
    // Adders and workers wait on the same condition variable; notify_one might wake another adder
    // and leave the frame lying.
    changed_.notify_all();
    return true;
}

bool PngWritingPool::finish(std::string& error) {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    error = failure_;
    return failure_.empty();
}

void PngWritingPool::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            // Closing alone does not end a thread: it leaves only once the queue is empty too, so
            // frames already taken are still written.
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        changed_.notify_all();
        std::string why;
        bool replaced = false;
        const bool written = write_png(job.path, job.rgb, width_, height_, why, &replaced);
        std::lock_guard lock(mutex_);
        // Frames end in whatever order the threads finish them, so replaced_ need not follow the
        // order of adding.
        if (replaced) replaced_.push_back(job.path);
        if (!written) {
            if (failure_.empty()) failure_ = why;
            // Waiting frames are dropped, while those other threads have begun run to their end.
            // The threads then wait until finish closes the pool.
            queue_.clear();
            changed_.notify_all();
        }
    }
}
