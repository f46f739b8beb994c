// Jobs done in order of arrival by threads of their own, so that the show
// renders on while its frames are encoded. The queue is bounded: adding to a
// full one waits, so memory stays bounded however long the capture runs.
// The first job that fails stops the queue, and its reason is kept.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class WorkerQueue {
public:
    // A job returns false with the reason when it fails.
    using Job = std::function<bool(std::string& error)>;

    // threads 0: each job is done as it is added, on the caller's thread.
    WorkerQueue(int threads, std::size_t capacity);
    // Jobs still queued are done first.
    ~WorkerQueue();
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

    // Queues a job, waiting while the queue is full unless room_not_needed
    // says so (checked now and then while it waits). False, with nothing
    // queued, once a job has failed (with that failure's reason) or the
    // queue was finished.
    bool add(Job job, std::string& error, const std::function<bool()>& room_not_needed = {});
    // Waits until every queued job is done and the threads have ended; false
    // with the first failure's reason.
    bool finish(std::string& error);
    // Drops the jobs not started yet; those being done are finished.
    void drop_queued();

    // The threads a queue gets with one per core; 0 where there are none.
    static int threads_per_core();

private:
    void work();

    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    bool closing_ = false;
    std::string failure_;
    std::vector<std::thread> threads_;
};
