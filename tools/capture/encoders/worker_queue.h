// SPDX-License-Identifier: Zlib
// Jobs done by threads of their own, so that the show renders on while its
// frames are encoded: the one queue every output's work goes through. Jobs
// come in lanes, one for each output: a lane's jobs are done in the order
// they came, one at a time where the lane says so (a file written front to
// back), and a lane holds only so many waiting: adding to a full one waits,
// so memory stays bounded however long the capture runs. The first job that
// fails stops every lane, and its reason is kept: every later add and wait
// says it.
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
    using Lane = std::size_t;

    // threads 0: each job is done as it is added, on the caller's thread.
    explicit WorkerQueue(int threads);
    // Jobs still queued are done first.
    ~WorkerQueue();
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

    // A lane of at most `capacity` waiting jobs; in_turn: they are done one
    // after the other, else side by side.
    Lane add_lane(std::size_t capacity, bool in_turn);
    // Queues a job in the lane, waiting while the lane is full unless
    // room_not_needed says so (checked now and then while it waits). False,
    // with nothing queued, once a job has failed (with that failure's
    // reason) or the queue was finished.
    bool add(Lane lane, Job job, std::string& error, const std::function<bool()>& room_not_needed = {});
    // Waits until the lane's jobs are done; false with the first failure's
    // reason, of whichever lane.
    bool wait(Lane lane, std::string& error);
    // Waits until every job is done and the threads have ended, calling
    // while_waiting now and then; false with the first failure's reason.
    bool finish(std::string& error, const std::function<void()>& while_waiting = {});

    // The threads a queue gets with one per core; 0 where there are none.
    static int threads_per_core();

private:
    struct LaneState {
        std::size_t capacity;
        bool in_turn;
        std::size_t waiting = 0;
        std::size_t running = 0;
    };
    struct Queued {
        Lane lane;
        Job job;
    };

    void work();
    // The first queued job its lane lets start now, or end().
    std::deque<Queued>::iterator next_job();
    void drop_waiting_jobs();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<LaneState> lanes_;
    std::deque<Queued> queue_;
    std::size_t running_ = 0;
    bool closing_ = false;
    std::string failure_;
    std::vector<std::thread> threads_;
};
