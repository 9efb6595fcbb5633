// A platform thread whose body is a virtual Run.
#pragma once

#include <pthread.h>

// Subclasses override Run. Start runs it on a new thread; Stop (also done
// by the destructor) cancels that thread at its next cancellation point
// and waits for it to end. A subclass whose Run reads its own fields calls
// Stop in its own destructor, before those fields go away.
class HostThread {
public:
    HostThread() = default;
    HostThread(const HostThread &) = delete;
    HostThread &operator=(const HostThread &) = delete;
    virtual ~HostThread();

    // The thread body; does nothing here.
    virtual void Run() {}

    // Starts the thread (default attributes); false when it cannot be
    // started or is started already.
    bool Start();
    // Ends the thread and waits for it; from the thread itself it only
    // lets the thread go.
    void Stop();
    bool IsStarted() const { return started_; }

private:
    static void *Body(void *self);

    pthread_t thread_{};
    bool started_ = false; // a thread was started and not yet stopped
};
