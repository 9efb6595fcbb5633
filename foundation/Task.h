// The interface a unit of cooperative work offers to the TaskManager.
#pragma once

class Task;

// Told instead of the task itself when a task is cancelled.
class TaskObserver {
public:
    virtual ~TaskObserver() {}
    virtual void TaskCancelled(Task *task) = 0;
};

// A unit of work that the TaskManager steps until it is finished.
class Task {
public:
    virtual ~Task() {}
    // Does one slice of work.
    virtual void Step() = 0;
    // Called while the task is cancelled and has no observer.
    virtual void Cancel() = 0;

    TaskObserver *observer = nullptr; // optional, not owned
    bool waiting = false;   // not stepped while set
    bool cancelled = false; // cancel is signalled every pass; not stepped
    bool finished = false;  // removed and deleted at the next pass
};
