#include "encoders/worker_queue.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// How often a wait for room asks whether it is still needed.
constexpr auto kRoomCheck = std::chrono::milliseconds(50);

}  // namespace

WorkerQueue::WorkerQueue(int threads, std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerQueue::~WorkerQueue() {
    std::string ignored;
    finish(ignored);
}

int WorkerQueue::threads_per_core() {
// The browser build has no threads.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 0;
#else
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#endif
}

bool WorkerQueue::add(Job job, std::string& error, const std::function<bool()>& room_not_needed) {
    std::unique_lock lock(mutex_);
    if (threads_.empty()) {
        if (failure_.empty() && !closing_) {
            lock.unlock();
            std::string why;
            if (job(why)) return true;
            lock.lock();
            failure_ = why;
        }
    } else {
        const auto has_room = [this] { return queue_.size() < capacity_ || !failure_.empty(); };
        while (!has_room() && !(room_not_needed && room_not_needed())) changed_.wait_for(lock, kRoomCheck, has_room);
        if (failure_.empty() && !closing_) {
            queue_.push_back(std::move(job));
            changed_.notify_all();
            return true;
        }
    }
    error = failure_.empty() ? "no more frames are taken" : failure_;
    return false;
}

bool WorkerQueue::finish(std::string& error) {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    std::lock_guard lock(mutex_);
    error = failure_;
    return failure_.empty();
}

void WorkerQueue::drop_queued() {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
    }
    changed_.notify_all();
}

void WorkerQueue::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        changed_.notify_all();
        std::string why;
        if (!job(why)) {
            std::lock_guard lock(mutex_);
            if (failure_.empty()) failure_ = why;
            queue_.clear();
            changed_.notify_all();
        }
    }
}
