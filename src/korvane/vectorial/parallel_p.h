// forEachParallel and its kin: the renderer's one way of spreading pieces of
// work over threads (the occlusion graph's regions and set-up, the
// hidden-part removal's screen tiles). The callers pass QThreadPool::globalInstance()->
// maxThreadCount() as the thread count and make their result independent of
// which thread runs which piece, so that a file never depends on it.
#ifndef KORVANE_VECTORIAL_PARALLEL_P_H
#define KORVANE_VECTORIAL_PARALLEL_P_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ombrex {

// run() calls work(k) for k = 0 ... count - 1 on up to threads threads,
// each taking the next k in turn: helper threads, and the calling thread
// too unless it only watches. The calling thread, once it has no work left
// (or from the start when it only watches), calls whileWaiting() about
// every 10 ms until the helpers are done, so that it can report progress:
// the progress function may drive a dialog, so only the calling thread
// calls it.
//
// The helpers are standard threads rather than the pool's, so that the
// hand-over of the work to them is visible to ThreadSanitizer (Qt's own
// locks are not: a pool's QRunnable reads as a race) and a busy pool never
// delays a render; starting them costs tens of microseconds against passes
// of milliseconds. A helper the system cannot start is not waited for: the
// threads that run take its share. The first exception thrown by a call or
// by whileWaiting() is rethrown here once every thread has stopped; the
// calls not yet begun are skipped (a long call can watch stopRequested()).
class ParallelRun
{
public:
    bool stopRequested() const { return failed_.load(std::memory_order_relaxed); }

    enum Caller { CallerWorks, CallerWatches };

    template <class Work, class Wait>
    void run(std::size_t count, int threads, Work&& work, Wait&& whileWaiting, Caller caller);

private:
    void fail();

    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::size_t running_ = 0; // helpers still working, under mutex_
};

// Starts up to n threads running f and returns those the system started.
template <class F>
std::vector<std::thread> startHelpers(std::size_t n, F& f)
{
    std::vector<std::thread> workers;
    workers.reserve(n);
    for (std::size_t h = 0; h < n; ++h) {
        try {
            workers.emplace_back(f);
        } catch (const std::system_error&) {
            break;
        }
    }
    return workers;
}

template <class Work>
void forEachParallel(std::size_t count, int threads, Work&& work)
{
    ParallelRun().run(count, threads, work, [] {}, ParallelRun::CallerWorks);
}

// Calls work(first, last) over consecutive ranges of 0 ... count - 1 that
// together cover it, through forEachParallel: for independent per-primitive
// work, in ranges of 16,384 so that each call outweighs its hand-over.
template <class Work>
void forEachRange(std::size_t count, int threads, Work&& work)
{
    constexpr std::size_t range = 16384;
    forEachParallel((count + range - 1) / range, threads, [&](std::size_t k) {
        work(k * range, std::min(count, (k + 1) * range));
    });
}

// Calls work(k) for k = 0 ... count - 1 like forEachParallel, and
// finish(k) on the calling thread for each k in increasing order once
// work(k) has returned, so that the results of the calls are used in the
// order of k whatever thread made them. At most window calls run or wait
// for their finish at any time: a call does not begin before finish(k -
// window) has returned, which bounds what the waiting results hold. The
// calling thread finishes what is ready, works when nothing is, and waits
// when neither can go on. The first exception thrown by work or finish is
// rethrown here once every thread has stopped.
template <class Work, class Finish>
void forEachParallelInOrder(std::size_t count, int threads, std::size_t window, Work&& work, Finish&& finish)
{
    window = std::max<std::size_t>(1, window);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;     // the next call to begin
    std::size_t finished = 0; // finish has returned for every k below
    std::vector<char> done(count, 0);
    bool failed = false;
    std::exception_ptr error;
    auto fail = [&] {
        if (!error)
            error = std::current_exception();
        failed = true;
        changed.notify_all();
    };
    auto mayBegin = [&] { return next < count && next < finished + window; };
    // Runs work(k) with the lock released; the lock is held again on return.
    auto run = [&](std::unique_lock<std::mutex>& lock, std::size_t k) {
        lock.unlock();
        try {
            work(k);
        } catch (...) {
            lock.lock();
            fail();
            return;
        }
        lock.lock();
        done[k] = 1;
        changed.notify_all();
    };
    auto helper = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return failed || next >= count || mayBegin(); });
            if (failed || next >= count)
                return;
            run(lock, next++);
        }
    };
    const std::size_t helpers = std::min(count, std::size_t(std::max(1, threads))) - (count ? 1 : 0);
    std::vector<std::thread> workers = startHelpers(helpers, helper);
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (finished < count && !failed) {
            if (done[finished]) {
                const std::size_t k = finished;
                lock.unlock();
                try {
                    finish(k);
                } catch (...) {
                    lock.lock();
                    fail();
                    break;
                }
                lock.lock();
                ++finished;
                changed.notify_all();
            } else if (mayBegin()) {
                run(lock, next++);
            } else {
                changed.wait(lock);
            }
        }
    }
    for (std::thread& worker : workers)
        worker.join();
    if (error)
        std::rethrow_exception(error);
}

inline void ParallelRun::fail()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error_)
        error_ = std::current_exception();
    failed_ = true;
}

template <class Work, class Wait>
void ParallelRun::run(std::size_t count, int threads, Work&& work, Wait&& whileWaiting, Caller caller)
{
    auto loop = [&] {
        for (;;) {
            if (stopRequested())
                return;
            const std::size_t k = next_.fetch_add(1);
            if (k >= count)
                return;
            try {
                work(k);
            } catch (...) {
                fail();
            }
        }
    };
    auto helper = [&] {
        loop();
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        finished_.notify_one();
    };

    const std::size_t helpers =
        std::min(count, std::size_t(std::max(1, threads))) - (count && caller == CallerWorks ? 1 : 0);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = helpers;
    }
    std::vector<std::thread> workers = startHelpers(helpers, helper);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ -= helpers - workers.size(); // those the system did not start
    }
    if (caller == CallerWorks || workers.empty())
        loop();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (finished_.wait_for(lock, std::chrono::milliseconds(10), [this] { return running_ == 0; }))
                break;
        }
        if (stopRequested())
            continue;
        try {
            whileWaiting();
        } catch (...) {
            fail();
        }
    }
    for (std::thread& worker : workers)
        worker.join();
    if (error_)
        std::rethrow_exception(error_);
}

} // namespace ombrex

#endif
