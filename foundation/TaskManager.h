// A cooperative task runner: steps its tasks until none can make progress.
#pragma once

#include "foundation/GrowableArray.h"
#include "foundation/Mutex.h"
#include "foundation/Task.h"

// Owns its tasks: a task removed from it is deleted.
class TaskManager {
public:
    explicit TaskManager(void *owner);
    TaskManager(const TaskManager &) = delete;
    TaskManager &operator=(const TaskManager &) = delete;
    // Releases the task array (the tasks still held are not deleted).
    ~TaskManager();

    // Appends the task under the mutex; true.
    bool AddTask(Task *task);
    // Removes the task's last entry under the mutex, then deletes the task
    // (a task not held, or still held by another entry, is left alone).
    void RemoveTask(Task *task);
    // Passes over the tasks until a pass steps none; the number of tasks
    // left.
    int Run();

    int TaskCount() const { return tasks_.Count(); }
    void *Owner() const { return owner_; }

private:
    void *owner_;                // given at construction, not used further
    Mutex *mutex_;               // owned
    GrowableArray<Task *> tasks_; // owned tasks
};
