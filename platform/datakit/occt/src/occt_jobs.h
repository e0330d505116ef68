// What the worker pools of a document share: a list of jobs, each run once,
// by a worker or by the thread that needs it first.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dtk_occt {

struct WorkerJobs {
    std::unique_ptr<std::atomic<int>[]> state;  // per job: 0 waiting, 1 running, 2 done
    std::atomic<size_t> next{0};                // next job for a worker to try
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::thread> pool;

    void resetStates(size_t jobs) {
        state.reset(new std::atomic<int>[jobs]);
        for (size_t j = 0; j < jobs; ++j) state[j] = 0;
    }
    void join() {
        for (auto& t : pool) t.join();
        pool.clear();
    }
};

}  // namespace dtk_occt
