// Host services: program directory, directory listing, mutex, dynamic
// library, thread and the cooperative task runner.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "foundation/HostDLL.h"
#include "foundation/HostThread.h"
#include "foundation/ListDirectory.h"
#include "foundation/Mutex.h"
#include "foundation/ProgramDirectory.h"
#include "foundation/TaskManager.h"

// With ZAVBINDIR unset the program directory falls back to "."; when it is set, its value comes
// back exactly as given, so a trailing slash stays and an empty value stays empty instead of
// becoming ".".
TEST(ProgramDirectory, FromZavBinDir)
{
    char prog[] = "zavcmd";
    char *argv[] = {prog, nullptr};
    const char *old = std::getenv("ZAVBINDIR");
    // The text is copied because the pointer from getenv may not stay valid once setenv changes
    // the variable; the copy is what restores the prior value at the end.
    std::string saved = old ? old : "";

    unsetenv("ZAVBINDIR");
    InitProgramDirectory(1, argv);
    EXPECT_STREQ(gProgramDir.Text(), ".");
    for (const char *dir : {"/opt/zav/bin/", "relative/dir", ""}) {
        setenv("ZAVBINDIR", dir, 1);
        InitProgramDirectory(1, argv);
        EXPECT_STREQ(gProgramDir.Text(), dir);
    }
    if (old)
        setenv("ZAVBINDIR", saved.c_str(), 1);
    else
        unsetenv("ZAVBINDIR");
}

TEST(ListDirectory, EntriesOfADirectory)
{
    char dir[] = "/tmp/zav-list-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    auto names = [&]() {
        GrowableArray<String *> list;
        EXPECT_TRUE(ListDirectory(dir, list));
        std::vector<std::string> v;
        for (String *s : list)
            v.push_back(s->Text());
        // The texts are copied into std::string before DeleteAll, so the returned vector holds
        // nothing that points into the list's entries.
        list.DeleteAll();
        // Sorted because the listing order is not fixed; the entries "." and ".." are part of
        // every listing.
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{".", ".."}));
    std::string file = std::string(dir) + "/a.zpj";
    FILE *f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(names(), (std::vector<std::string>{".", "..", "a.zpj"}));
    std::remove(file.c_str());
    rmdir(dir);

    GrowableArray<String *> list;
    // A directory that cannot be opened gives false and adds no entries to the list.
    EXPECT_FALSE(ListDirectory("/nonexistent/zav", list));
    EXPECT_EQ(list.Count(), 0);
}

TEST(Mutex, LockAndUnlock)
{
    Mutex m;
    m.Lock();
    m.Unlock();
    m.Lock();
    m.Unlock();
}

// IsLoaded is true only when both the library and the symbol are found; a missing symbol in a
// library that does load still counts as not loaded, with a null Symbol. Path returns the library
// name as passed.
TEST(HostDLL, LoadAndLookUp)
{
    {
        HostDLL dll("libm.so.6", "cos");
        EXPECT_TRUE(dll.IsLoaded());
        EXPECT_NE(dll.Symbol(), nullptr);
        EXPECT_STREQ(dll.Path().Text(), "libm.so.6");
    }
    {
        HostDLL dll("libm.so.6", "zav_no_such_symbol");
        EXPECT_FALSE(dll.IsLoaded());
        EXPECT_EQ(dll.Symbol(), nullptr);
    }
    {
        HostDLL dll("/nonexistent/libzav.so", "cos");
        EXPECT_FALSE(dll.IsLoaded());
        EXPECT_EQ(dll.Symbol(), nullptr);
    }
}

namespace {

// Counts until stopped; sleeps between counts (a cancellation point).
class CountingThread : public HostThread {
public:
    // Stopping in the destructor keeps the thread from running on after the ticks counter it
    // writes has been destroyed.
    ~CountingThread() override { Stop(); }
    void Run() override
    {
        for (;;) {
            ++ticks;
            // Run never returns on its own, so Stop is the only way this thread ends.
            usleep(1000);
        }
    }
    std::atomic<int> ticks{0};
};

// Finishes on its own.
class OneShotThread : public HostThread {
public:
    ~OneShotThread() override { Stop(); }
    void Run() override { done = true; }
    std::atomic<bool> done{false};
};

} // namespace

TEST(HostThread, RunsAndStops)
{
    CountingThread t;
    EXPECT_FALSE(t.IsStarted());
    ASSERT_TRUE(t.Start());
    // A second Start while the thread is running is refused.
    EXPECT_FALSE(t.Start());
    // Waiting for three ticks makes sure Stop meets a loop that is really running.
    while (t.ticks < 3)
        usleep(1000);
    t.Stop();
    EXPECT_FALSE(t.IsStarted());
    int after = t.ticks;
    // One tick takes about 1 ms, so a thread still running would add about twenty ticks in this 20
    // ms sleep.
    usleep(20000);
    EXPECT_EQ(t.ticks, after); // the thread has ended

    OneShotThread once;
    ASSERT_TRUE(once.Start());
    // Waiting for done means the destructor's Stop meets a thread that has already left Run.
    while (!once.done)
        usleep(1000);
    // Destroying an object whose thread already ended, or was never
    // started, is fine.
    HostThread never;
}

namespace {

// A task that records what the manager does with it.
class RecordingTask : public Task {
public:
    RecordingTask(std::string *log, std::set<Task *> *live, char name, int stepsToFinish)
        : log_(log), live_(live), name_(name), left_(stepsToFinish)
    {
        live_->insert(this);
    }
    ~RecordingTask() override
    {
        *log_ += std::string("~") + name_;
        live_->erase(this);
    }
    void Step() override
    {
        *log_ += std::string("s") + name_;
        // A left_ of 0 never finishes; otherwise finished is set on the step that brings it to
        // zero, e.g. stepsToFinish 2 finishes on the second Step.
        if (left_ > 0 && --left_ == 0)
            finished = true;
    }
    void Cancel() override
    {
        *log_ += std::string("c") + name_;
        if (finishOnCancel)
            finished = true;
    }
    bool finishOnCancel = false;

private:
    std::string *log_;
    std::set<Task *> *live_;
    char name_;
    int left_; // steps until finished; 0: never
};

class RecordingObserver : public TaskObserver {
public:
    explicit RecordingObserver(std::string *log) : log_(log) {}
    // Writes one "n" for each cancellation, with no task name, so the log shows the observer was
    // told in place of the task's own Cancel.
    void TaskCancelled(Task *) override { *log_ += "n"; }

private:
    std::string *log_;
};

} // namespace

TEST(TaskManager, Passes)
{
    struct Setup {
        char name;
        int steps; // steps until finished, 0 never
        bool waiting, cancelled, observed, finishOnCancel;
    };
    // left is both what Run returns and what TaskCount reports afterwards. In log, s means a step,
    // c a cancel, ~ a deletion and n an observer call. For example, "sasbsa~b~a" means a and b
    // both step and b finishes. Next a steps and finishes while b is deleted, then a is deleted.
    struct Case {
        const char *title;
        std::vector<Setup> tasks;
        int left;
        const char *log;
    } cases[] = {
        {"no tasks", {}, 0, ""},
        {"one waiting task", {{'a', 0, true, false, false, false}}, 1, ""},
        {"finishes in its step, removed next pass", {{'a', 1, false, false, false, false}}, 0, "sa~a"},
        {"two tasks", {{'a', 2, false, false, false, false}, {'b', 1, false, false, false, false}}, 0,
         "sasbsa~b~a"},
        {"cancelled, never finished: one cancel per pass", {{'a', 0, false, true, false, false}}, 1, "ca"},
        {"cancelled with an observer", {{'a', 0, false, true, true, false}}, 1, "n"},
        {"cancel finishes it", {{'a', 0, false, true, false, true}}, 0, "ca~a"},
        {"cancelled beside a stepping task",
         {{'a', 0, false, true, false, false}, {'b', 2, false, false, false, false}}, 1, "casbcasbca~b"},
    };
    for (const Case &c : cases) {
        std::string log;
        std::set<Task *> live;
        RecordingObserver observer(&log);
        {
            // The log's address serves as the owner pointer, and Owner hands it back unchanged.
            TaskManager tm(&log);
            EXPECT_EQ(tm.Owner(), &log);
            for (const Setup &s : c.tasks) {
                RecordingTask *t = new RecordingTask(&log, &live, s.name, s.steps);
                t->waiting = s.waiting;
                t->cancelled = s.cancelled;
                t->finishOnCancel = s.finishOnCancel;
                if (s.observed)
                    t->observer = &observer;
                EXPECT_TRUE(tm.AddTask(t));
            }
            EXPECT_EQ(tm.Run(), c.left) << c.title;
            EXPECT_EQ(log, c.log) << c.title;
            EXPECT_EQ(tm.TaskCount(), c.left) << c.title;
        }
        // The manager's destruction leaves the tasks it still held.
        EXPECT_EQ(static_cast<int>(live.size()), c.left) << c.title;
        // Each RecordingTask destructor erases itself from live, so begin() moves to the next
        // leftover each time and the loop ends when all are deleted.
        while (!live.empty())
            delete *live.begin();
    }
}

TEST(TaskManager, RemoveTask)
{
    std::string log;
    std::set<Task *> live;
    TaskManager tm(nullptr);
    RecordingTask *a = new RecordingTask(&log, &live, 'a', 0);
    RecordingTask *b = new RecordingTask(&log, &live, 'b', 0);
    tm.AddTask(a);
    tm.AddTask(b);
    // a now has two entries; deletion waits until both have been removed.
    tm.AddTask(a);
    tm.RemoveTask(a); // still held by its first entry: not deleted yet
    EXPECT_EQ(log, "");
    tm.RemoveTask(a);
    EXPECT_EQ(log, "~a");
    EXPECT_EQ(tm.TaskCount(), 1);
    // Removing the last entry of a task deletes it, which the "~b" in the log shows.
    tm.RemoveTask(b);
    EXPECT_EQ(log, "~a~b");
    EXPECT_EQ(tm.TaskCount(), 0);
}
