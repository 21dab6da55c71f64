#pragma once
// A tiny benchmark harness that prints figures: each file registers named cases with
// VELM_BENCH; quandel-bench runs them all (or those whose name contains its argument) and
// prints one line per figure.
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace velm::bench {

struct Case {
    const char *name;
    std::function<void()> run;
};

std::vector<Case> &registry();

struct Registration {
    Registration(const char *name, std::function<void()> run) { registry().push_back({name, std::move(run)}); }
};

// Work that needs a process of its own (a picture written without this process holding it, a
// peak measured alone) runs in a new process of this program, started with exec, never with
// fork: this process has threads (Qt's pools among them), and a forked child would inherit
// locks held by threads it does not have. Each such task is registered by name with
// VELM_BENCH_CHILD and run by `quandel-bench --child NAME ARGUMENT...`; its exit status is its
// result.
struct ChildTask {
    const char *name;
    std::function<int(const QStringList &args)> run;
};

std::vector<ChildTask> &childTasks();

struct ChildRegistration {
    ChildRegistration(const char *name, std::function<int(const QStringList &)> run)
    {
        childTasks().push_back({name, std::move(run)});
    }
};

// Runs the task named in a new process of this program, its output printed with this one's, and
// waits for it: true when it exits with status 0.
bool runChild(const char *name, const QStringList &args);

// Milliseconds of one call of fn.
inline double timeMs(const std::function<void()> &fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Median of n timed calls, in milliseconds.
inline double medianMs(int n, const std::function<void()> &fn)
{
    std::vector<double> t;
    for (int i = 0; i < n; ++i)
        t.push_back(timeMs(fn));
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

inline void report(const char *what, double ms)
{
    std::printf("%-60s %9.2f ms\n", what, ms);
    std::fflush(stdout);
}

} // namespace velm::bench

#define VELM_BENCH_CONCAT2(a, b) a##b
#define VELM_BENCH_CONCAT(a, b) VELM_BENCH_CONCAT2(a, b)
#define VELM_BENCH(name, fn) static ::velm::bench::Registration VELM_BENCH_CONCAT(velmBench_, __LINE__)(name, fn)
#define VELM_BENCH_CHILD(name, fn) \
    static ::velm::bench::ChildRegistration VELM_BENCH_CONCAT(velmBenchChild_, __LINE__)(name, fn)
