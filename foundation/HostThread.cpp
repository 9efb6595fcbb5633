// The thread wrapper over POSIX threads.
#include "foundation/HostThread.h"

HostThread::~HostThread() { Stop(); }

// This is the entry function handed to pthread_create; `self` is the HostThread that Start passed,
// so the subclass's virtual Run executes on the new thread.
void *HostThread::Body(void *self)
{
    static_cast<HostThread *>(self)->Run();
    return nullptr;
}

bool HostThread::Start()
{
    if (started_)
        return false;
    if (pthread_create(&thread_, nullptr, &HostThread::Body, this) != 0)
        return false;
    started_ = true;
    return true;
}

void HostThread::Stop()
{
    if (!started_)
        return;
    started_ = false;
    // A thread cannot join itself, so a Stop called from Run detaches the thread instead, and its
    // resources are freed when Run returns.
    if (pthread_equal(thread_, pthread_self())) {
        pthread_detach(thread_);
        return;
    }
    pthread_cancel(thread_);
    pthread_join(thread_, nullptr);
}
