// SPDX-License-Identifier: Zlib
#include "encoders/worker_queue.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// How often a wait asks whether it is still needed, or tells its caller.
constexpr auto kCheck = std::chrono::milliseconds(50);

}  // namespace

// With 0 threads nothing is ever queued: add() runs each job itself.
WorkerQueue::WorkerQueue(int threads) {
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
    // hardware_concurrency() may return 0 when the count is unknown.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#endif
}

WorkerQueue::Lane WorkerQueue::add_lane(std::size_t capacity, bool in_turn) {
    std::lock_guard lock(mutex_);
    // A capacity of 0 would leave add() waiting for room that never comes.
    lanes_.push_back({.capacity = std::max<std::size_t>(capacity, 1), .in_turn = in_turn});
    return lanes_.size() - 1;
}

bool WorkerQueue::add(Lane lane, Job job, std::string& error, const std::function<bool()>& room_not_needed) {
    std::unique_lock lock(mutex_);
    if (threads_.empty()) {
        if (failure_.empty() && !closing_) {
            // The job runs without the lock, on the caller's thread, and is done when add()
            // returns.
            lock.unlock();
            std::string why;
            if (job(why)) return true;
            lock.lock();
            failure_ = why;
        }
    } else {
        // A failure also ends the wait, as the job will then be refused.
        const auto has_room = [&] { return lanes_[lane].waiting < lanes_[lane].capacity || !failure_.empty(); };
        while (!has_room() && !(room_not_needed && room_not_needed())) changed_.wait_for(lock, kCheck, has_room);
        // When room_not_needed ends the wait, the job is still queued, beyond the lane's capacity.
        if (failure_.empty() && !closing_) {
            queue_.push_back({lane, std::move(job)});
            ++lanes_[lane].waiting;
            changed_.notify_all();
            return true;
        }
    }
    error = failure_.empty() ? "no more frames are taken" : failure_;
    return false;
}

// Waits for one lane while others may go on, but the failure reported is the whole queue's,
// whichever lane it came from.
bool WorkerQueue::wait(Lane lane, std::string& error) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return lanes_[lane].waiting == 0 && lanes_[lane].running == 0; });
    error = failure_;
    return failure_.empty();
}

// Jobs already queued are still run; only new ones are refused. It must not be called from a job,
// which would wait for itself. A second call finds no threads and just reports the result.
bool WorkerQueue::finish(std::string& error, const std::function<void()>& while_waiting) {
    {
        std::unique_lock lock(mutex_);
        closing_ = true;
        changed_.notify_all();
        const auto done = [this] { return queue_.empty() && running_ == 0; };
        while (!threads_.empty() && !done()) {
            if (changed_.wait_for(lock, kCheck, done) || !while_waiting) continue;
            // The callback may take its time or use the queue, so the lock is not held.
            lock.unlock();
            while_waiting();
            lock.lock();
        }
    }
    // Joined without the lock, which the workers need in order to wake and return.
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    std::lock_guard lock(mutex_);
    error = failure_;
    return failure_.empty();
}

// The oldest job that may start now. If an in-turn lane has one running, its next job is passed
// over and a later one from another lane is taken. Needs the lock.
std::deque<WorkerQueue::Queued>::iterator WorkerQueue::next_job() {
    return std::find_if(queue_.begin(), queue_.end(), [this](const Queued& queued) {
        const LaneState& lane = lanes_[queued.lane];
        return !lane.in_turn || lane.running == 0;
    });
}

void WorkerQueue::drop_waiting_jobs() {
    queue_.clear();
    for (LaneState& lane : lanes_) lane.waiting = 0;
}

void WorkerQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // When closing, a worker stays while jobs held back by their lane's turn remain.
        changed_.wait(lock, [this] { return next_job() != queue_.end() || (closing_ && queue_.empty()); });
        const auto next = next_job();
        if (next == queue_.end()) return;
        const Lane lane = next->lane;
        Job job = std::move(next->job);
        queue_.erase(next);
        --lanes_[lane].waiting;
        // Moves from waiting to running under one lock, so wait() never sees the lane idle in
        // between.
        ++lanes_[lane].running;
        ++running_;
        changed_.notify_all();
        lock.unlock();
        std::string why;
        const bool done = job(why);
        job = nullptr;  // what it holds goes before the lane counts as idle
        lock.lock();
        --lanes_[lane].running;
        --running_;
        // The first failure is kept, and jobs not yet started are dropped; those running on other
        // threads finish.
        if (!done && failure_.empty()) {
            failure_ = why;
            drop_waiting_jobs();
        }
        // Wakes wait() and finish(), and workers whose next job was waiting for this lane's turn.
        changed_.notify_all();
    }
}
