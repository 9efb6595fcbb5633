// The cooperative task runner.
#include "foundation/TaskManager.h"

TaskManager::TaskManager(void *owner) : owner_(owner), mutex_(new Mutex) {}

TaskManager::~TaskManager()
{
    // Only the pointer array is released; the tasks it still points to are not deleted.
    tasks_.Clear();
    delete mutex_;
}

bool TaskManager::AddTask(Task *task)
{
    mutex_->Lock();
    tasks_.Append(task);
    mutex_->Unlock();
    return true;
}

void TaskManager::RemoveTask(Task *task)
{
    bool found = false;
    mutex_->Lock();
    // Searching from the end removes the task's last entry.
    for (int i = tasks_.Count() - 1; i >= 0; --i) {
        if (tasks_.At(i) == task) {
            tasks_.RemoveAt(i);
            // A task entered twice is deleted with its last entry.
            found = tasks_.IndexOf(task) < 0;
            break;
        }
    }
    mutex_->Unlock();
    // The task is deleted after the mutex is released.
    if (found)
        delete task;
}

int TaskManager::Run()
{
    for (;;) {
        int steps = 0;
        int i = 0;
        while (i < tasks_.Count()) {
            Task *task = tasks_.At(i);
            // A cancelled task is signalled on every pass but never stepped, so on its own it does
            // not keep Run going.
            if (task->cancelled) {
                if (task->observer)
                    task->observer->TaskCancelled(task);
                else
                    task->Cancel();
            }
            if (task->finished) {
                // The next task moves into this position.
                RemoveTask(task);
                // `i` is not advanced, so the task shifted into slot `i` is looked at next.
                continue;
            }
            if (!task->waiting && !task->cancelled) {
                task->Step();
                ++steps;
            }
            ++i;
        }
        // A pass that stepped nothing ends the run; for example, two waiting tasks and one
        // cancelled task give 3.
        if (steps == 0)
            return tasks_.Count();
    }
}
