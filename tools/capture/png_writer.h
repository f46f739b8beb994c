// PNG frames, encoded by libpng on every core while the show renders on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Writes width × height RGB bytes, top row first, as a PNG file, which
// appears only whole (see output_file.h) and replaces a file of its name;
// false with the reason in error when it cannot. replaced tells whether it
// did replace one.
bool write_png(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height,
               std::string& error, bool* replaced = nullptr);

// Frames queued here are written by a thread per core. The queue holds at
// most two frames per thread: adding to a full queue waits, so memory stays
// bounded however long the capture runs.
class PngWritingPool {
public:
    PngWritingPool(int width, int height);
    ~PngWritingPool();
    PngWritingPool(const PngWritingPool&) = delete;
    PngWritingPool& operator=(const PngWritingPool&) = delete;

    // Queues a frame; false, with nothing queued, once a write has failed,
    // with that failure's reason.
    bool add(std::string path, std::vector<std::uint8_t> rgb, std::string& error);
    // Waits until every queued frame is written; false with the first
    // failure's reason in error.
    bool finish(std::string& error);
    // After finish: the frames written that replaced a file of their name.
    const std::vector<std::string>& replaced() const { return replaced_; }

private:
    struct Job {
        std::string path;
        std::vector<std::uint8_t> rgb;
    };
    void work();

    int width_;
    int height_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    bool closing_ = false;
    std::string failure_;
    std::vector<std::string> replaced_;
    std::vector<std::thread> threads_;
};
