// The mutex wrapper.
#include "foundation/Mutex.h"

// The platform mutex is heap-allocated and set up with default attributes; the destructor destroys
// it before freeing the memory.
Mutex::Mutex() : mutex_(new pthread_mutex_t) { pthread_mutex_init(mutex_, nullptr); }

Mutex::~Mutex()
{
    pthread_mutex_destroy(mutex_);
    delete mutex_;
}

void Mutex::Lock() { pthread_mutex_lock(mutex_); }

void Mutex::Unlock() { pthread_mutex_unlock(mutex_); }
