// The worker pool of one portal session: a fixed number of workers take jobs from one queue in
// the order they were added. The queue is bounded and adding never waits, so a caller that holds
// the global controller lock is never held up by the network.
#pragma once

#include <cstddef>

struct thpool_;
typedef void (*T_thpool_job)(void* arg);

// The most jobs that wait in the queue at once.
constexpr size_t c_thpool_queue_limit = 1024;

// Starts num_threads workers ("thpool-<n>") and returns once all run; nullptr when none could
// be started.
thpool_* thpool_init(int num_threads);
// Queues function(arg): 0, or -1 when the pool is ending or the queue is full (the job is not
// taken). Never blocks. Any thread.
int thpool_add_work(thpool_* pool, T_thpool_job function, void* arg);
// Blocks until the queue is empty and no worker runs a job.
void thpool_wait(thpool_* pool);
// Ends the pool: jobs still queued are dropped, running jobs finish, every worker is joined.
// A job must end by itself (the session's jobs end when the session flag is cleared).
void thpool_destroy(thpool_* pool);
// Jobs waiting in the queue (for tests and logs).
size_t thpool_queue_length(thpool_* pool);
