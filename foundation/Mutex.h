// A mutex over the platform's POSIX mutex.
#pragma once

#include <pthread.h>

// Owns one platform mutex, unlocked when made.
class Mutex {
public:
    Mutex();
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;
    ~Mutex();

    void Lock();
    void Unlock();

private:
    pthread_mutex_t *mutex_; // owned
};
