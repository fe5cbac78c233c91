// The workers are joined, not detached, so that a session's end leaves no thread behind.
#include "thpool_if.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

// The lock guards the queue, the working count and the ending flag. The thread vector is touched
// by init and destroy alone, so it needs no lock.
struct thpool_ {
    std::mutex lock;
    std::condition_variable has_jobs;
    std::condition_variable threads_all_idle;
    std::deque<std::pair<T_thpool_job, void*>> jobqueue;
    std::vector<std::thread> threads;
    int num_threads_working = 0;
    bool ending = false;
};

namespace {

void worker(thpool_* pool, int id) {
    const std::string name = "thpool-" + std::to_string(id);
    pthread_setname_np(pthread_self(), name.c_str());
    std::unique_lock hold(pool->lock);
    for (;;) {
        // The predicate is tested before sleeping and after each wake-up, so a job queued earlier
        // is not missed and a spurious wake-up does no harm.
        pool->has_jobs.wait(hold, [pool] { return pool->ending || !pool->jobqueue.empty(); });
        // Tested before the queue is read, so an ending pool starts no further job.
        if (pool->ending) {
            return;
        }
        const auto job = pool->jobqueue.front();
        pool->jobqueue.pop_front();
        // Raised under the same hold of the lock as the pop; otherwise thpool_wait could see an
        // empty queue and no working thread while a job is in hand.
        pool->num_threads_working++;
        // The lock is free while the job runs, so other workers go on and the job may itself add
        // work.
        hold.unlock();
        job.first(job.second);
        hold.lock();
        pool->num_threads_working--;
        if (pool->num_threads_working == 0 && pool->jobqueue.empty()) {
            pool->threads_all_idle.notify_all();
        }
    }
}

} // namespace

thpool_* thpool_init(int num_threads) {
    auto* pool = new (std::nothrow) thpool_;
    if (pool == nullptr) {
        std::fputs("thpool_init(): Could not allocate memory for thread pool\n", stderr);
        return nullptr;
    }
    for (int i = 0; i < num_threads; i++) {
        try {
            pool->threads.emplace_back(worker, pool, i);
        } catch (const std::exception&) {
            // A thread that does not start is logged and left out; the pool runs with fewer
            // workers, and fails only when there are none.
            std::fputs("thread_init(): Could not allocate memory for thread\n", stderr);
        }
    }
    if (pool->threads.empty()) {
        delete pool;
        return nullptr;
    }
    return pool;
}

int thpool_add_work(thpool_* pool, T_thpool_job function, void* arg) {
    std::scoped_lock hold(pool->lock);
    if (pool->ending || pool->jobqueue.size() >= c_thpool_queue_limit) {
        return -1;
    }
    pool->jobqueue.emplace_back(function, arg);
    pool->has_jobs.notify_one();
    return 0;
}

void thpool_wait(thpool_* pool) {
    std::unique_lock hold(pool->lock);
    pool->threads_all_idle.wait(hold, [pool] { return pool->jobqueue.empty() && pool->num_threads_working == 0; });
}

// Must not be called from one of the pool's own jobs, since a worker cannot join itself.
void thpool_destroy(thpool_* pool) {
    if (pool == nullptr) {
        return;
    }
    {
        std::scoped_lock hold(pool->lock);
        pool->ending = true;
        pool->jobqueue.clear();
    }
    // Done after the lock is released, because a woken worker needs it to see the flag and leave.
    pool->has_jobs.notify_all();
    for (std::thread& t : pool->threads) {
        t.join();
    }
    delete pool;
}

size_t thpool_queue_length(thpool_* pool) {
    std::scoped_lock hold(pool->lock);
    return pool->jobqueue.size();
}
