#include "solver/augmented_matrix.h"
#include "solver/back_substitution.h"
#include "division_peak.h"
#include "solver/fast_back_substitution.h"
#include "solver/fast_forward_elimination.h"
#include "solver/forward_elimination.h"
#include "fused_peak.h"
#include "outside_solvers.h"
#include "solver/kernels/kernel_registry.h"
#include "test_systems.h"
#include "workers/processors.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The two solver phases on the same seeded systems: the literal form, the
// fast form on one core and with all its workers, the fast form on one core
// with the runner-up kernel set (the one this processor runs of the next
// lower preference: on an AVX2 and FMA processor the set that divides with
// the divider, as before the fused kernels),
// and dgesv of OpenBLAS on one thread and on all cores and of the reference
// LAPACK on the same matrix. Each solve is timed by itself (the copy of the
// input before it is not). A table of ratios from this one run is printed
// at the end, and then the ratios the targets are read from measured again
// by turns (Paired/): the two forms alternately, round after round. Among
// them each phase on one core alone against the same on every processor at
// once, each on a copy of its own: how far a team of them can be faster
// than one core on this machine, where the cores slow one another down
// (clock, shared cache, memory) with nothing to share.
//
// The floor: a division without the divider is one multiplication and two
// fused multiply-adds, an elimination step one more subtraction, all on the
// two fused pipes of four lanes each; so the fastest a phase can be is its
// count of those operations (see operationCount) over the fused peak that
// this binary measures.

namespace {

enum class Phase { Forward, Back, Solve };
// FastOneCoreOnEvery: the one-core form on every processor at once, each on
// a copy of its own, so nothing is shared but the machine.
enum class Form {
    Literal,
    Fast,
    FastOneCore,
    FastRunnerUpOneCore,
    FastOneCoreOnEvery,
    OpenBlasOneThread,
    OpenBlasAllCores,
    ReferenceLapack
};

const char* const phaseNames[] = {"Forward", "Back", "Solve"};

struct Peaks {
    DivisionPeak division;
    double fused = 0;          // lane operations per second, one core
    double fusedAllCores = 0;  // the same, every processor of the process at once
};

const Peaks& peaks() {
    static const Peaks measured = [] {
        Peaks p;
        p.division = measureDivisionPeak(0.6);
        p.fused = measureFusedPeak(0.3);
        // The best of several: on a shared machine a neighbour's load only
        // ever lowers it.
        for (int round = 0; round < 5; ++round) {
            const double rate = measureFusedPeakOnAllCores(availableProcessors(), p.fused, 0.2);
            if (rate > p.fusedAllCores) p.fusedAllCores = rate;
        }
        return p;
    }();
    return measured;
}

// Fused-pipe operations the fast form executes on a dense system (where no
// entry turns exactly zero on the way): three for each division and one for
// each subtraction. Forward, at pivot i, the pivot row divides columns
// i+1..n and each of the n-1-i rows below divides and subtracts them; back
// substitution divides, for row j and pass d > j, columns j+1..d-1 twice
// (by v and by w) and column n twice with a subtraction, and computes w and
// w/w.
double operationCount(Phase phase, std::int32_t n) {
    double forward = 0, back = 2 * 3;
    for (std::int32_t i = 0; i <= n - 2; ++i) {
        const double columns = n - i;
        forward += 3 * columns + (n - 1 - i) * columns * (3 + 1);
    }
    for (std::int32_t span = 1; span <= n - 1; ++span) {
        // n - span rows have a pass with d - j = span.
        back += static_cast<double>(n - span) * (3 * (2.0 * (span - 1) + 4) + 1);
    }
    switch (phase) {
        case Phase::Forward:
            return forward;
        case Phase::Back:
            return back;
        case Phase::Solve:
            return forward + back;
    }
    return 0;
}

double floorSeconds(Phase phase, std::int32_t n) {
    return peaks().fused > 0 ? operationCount(phase, n) / peaks().fused : 0;
}

// The floor on all cores at the rate they sustain together, which on a
// machine whose cores slow down under load is above the one-core floor
// over the number of cores.
double floorSecondsAllCores(Phase phase, std::int32_t n) {
    return peaks().fusedAllCores > 0 ? operationCount(phase, n) / peaks().fusedAllCores : 0;
}

struct Inputs {
    std::vector<double> system;      // as typed
    std::vector<double> triangular;  // after forward elimination, rows in their final order
};

const Inputs& inputs(SystemKind kind, std::int32_t n) {
    static std::map<std::pair<int, std::int32_t>, Inputs> cache;
    Inputs& in = cache[{static_cast<int>(kind), n}];
    if (in.system.empty()) {
        in.system = makeSystem(kind, n, 1000 + static_cast<std::uint64_t>(n));
        AugmentedMatrix m;
        allocate(m, n);
        for (std::int32_t r = 0; r < n; ++r) {
            std::memcpy(m.rows[r], &in.system[static_cast<std::size_t>(r) * (n + 1)], sizeof(double) * (n + 1));
        }
        fastForwardEliminate(m);
        for (std::int32_t r = 0; r < n; ++r) in.triangular.insert(in.triangular.end(), m.rows[r], m.rows[r] + n + 1);
        release(m);
    }
    return in;
}

// A matrix whose row table can be put back after the fast form permuted it.
struct Workspace {
    AugmentedMatrix m;
    std::vector<double*> table;
    explicit Workspace(std::int32_t n) {
        allocate(m, n);
        table.assign(m.rows, m.rows + n);
    }
    ~Workspace() { release(m); }
    void load(const std::vector<double>& values) {
        const std::int32_t n = m.unknownCount;
        std::memcpy(m.rows, table.data(), sizeof(double*) * n);
        for (std::int32_t r = 0; r < n; ++r) {
            std::memcpy(m.rows[r], &values[static_cast<std::size_t>(r) * (n + 1)], sizeof(double) * (n + 1));
        }
    }
};

// Mean seconds per solve, by name, for the table at the end.
std::map<std::string, double>& results() {
    static std::map<std::string, double> table;
    return table;
}

std::string key(Phase phase, Form form, SystemKind kind, std::int32_t n) {
    return std::to_string(static_cast<int>(phase)) + "/" + std::to_string(static_cast<int>(form)) + "/" +
           std::to_string(static_cast<int>(kind)) + "/" + std::to_string(n);
}

void runPhases(Phase phase, bool literal, AugmentedMatrix& m, const SolveSettings& settings) {
    if (phase != Phase::Back) {
        const SolveStatus s = literal ? forwardEliminate(m) : fastForwardEliminate(m, settings);
        if (s != SolveStatus::Ok) return;
    }
    if (phase != Phase::Forward) literal ? backSubstitute(m) : fastBackSubstitute(m, settings);
}

const OutsideSolver* outsideSolver(Form form) {
    switch (form) {
        case Form::OpenBlasOneThread:
        case Form::OpenBlasAllCores:
            return &openBlas();
        case Form::ReferenceLapack:
            return &referenceLapack();
        default:
            return nullptr;
    }
}

void solveOutside(const OutsideSolver& solver, const std::vector<double>& system, std::int32_t n,
                  std::vector<double>& a, std::vector<double>& b, std::vector<int>& pivots, double& seconds) {
    // The same matrix, stored column by column as LAPACK takes it.
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t c = 0; c < n; ++c) {
            a[static_cast<std::size_t>(c) * n + r] = system[static_cast<std::size_t>(r) * (n + 1) + c];
        }
        b[r] = system[static_cast<std::size_t>(r) * (n + 1) + n];
    }
    const int size = n, one = 1;
    int info = 0;
    const auto start = std::chrono::steady_clock::now();
    solver.dgesv(&size, &one, a.data(), &size, pivots.data(), b.data(), &size, &info);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(b.data());
}

// The set this processor runs of the highest preference below the best
// one's; nullptr when it runs no other.
const KernelSet* runnerUpKernelSet() {
    const KernelSet* runnerUp = nullptr;
    for (const KernelSet* set : kernelSets()) {
        if (!set->available() || set->preference >= bestKernelSet().preference) continue;
        if (runnerUp == nullptr || set->preference > runnerUp->preference) runnerUp = set;
    }
    return runnerUp;
}

// Sets up the outside solvers' threads for the form.
struct FormSetting {
    explicit FormSetting(Form form) {
        const OutsideSolver* outside = outsideSolver(form);
        if (outside != nullptr && outside->setThreads != nullptr) {
            outside->setThreads(form == Form::OpenBlasAllCores ? availableProcessors() : 1);
        }
    }
};

// One form of one phase on one system, ready to be timed run after run.
struct Runner {
    Phase phase;
    Form form;
    std::int32_t n;
    const std::vector<double>& input;
    const OutsideSolver* outside;
    SolveSettings settings;
    Workspace work;
    std::vector<std::unique_ptr<Workspace>> copies;  // the other processors' own, for FastOneCoreOnEvery
    std::vector<double> a, b;
    std::vector<int> pivots;

    Runner(Phase p, Form f, SystemKind kind, std::int32_t size)
        : phase(p),
          form(f),
          n(size),
          input(p == Phase::Back ? inputs(kind, size).triangular : inputs(kind, size).system),
          outside(outsideSolver(f)),
          settings{f == Form::FastOneCore || f == Form::FastRunnerUpOneCore || f == Form::FastOneCoreOnEvery ? 1 : 0,
                   f == Form::FastRunnerUpOneCore ? runnerUpKernelSet() : nullptr},
          work(size) {
        if (outside != nullptr) {
            a.resize(static_cast<std::size_t>(n) * n);
            b.resize(n);
            pivots.resize(n);
        }
    }
    // Why the form cannot run here, or nullptr.
    const char* unavailable() const {
        if (form == Form::FastRunnerUpOneCore && runnerUpKernelSet() == nullptr) return "no other kernel set runs here";
        if (outside != nullptr && outside->dgesv == nullptr) return outside->description.c_str();
        return nullptr;
    }
    // Seconds of one run; the copy of the input before it is not timed.
    double run() {
        const FormSetting setting(form);
        double seconds = 0;
        if (outside != nullptr) {
            solveOutside(*outside, input, n, a, b, pivots, seconds);
            return seconds;
        }
        if (form == Form::FastOneCoreOnEvery) return runOnEvery();
        return runOn(work);
    }
    double runOn(Workspace& w) {
        w.load(input);
        return timed(w);
    }
    // Seconds of the phases on w, loaded already.
    double timed(Workspace& w) {
        const auto start = std::chrono::steady_clock::now();
        runPhases(phase, form == Form::Literal, w.m, settings);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(w.m.rows[0][n]);
        return seconds;
    }
    // Every processor's run starting together (each copy loaded first); the
    // time one run takes at the rate they reach together (the count of runs
    // over the sum of 1/t), which is what a team sharing that work evenly
    // would see.
    double runOnEvery() {
        const std::int32_t count = availableProcessors();
        while (static_cast<std::int32_t>(copies.size()) < count - 1) copies.push_back(std::make_unique<Workspace>(n));
        std::vector<double> seconds(static_cast<std::size_t>(count));
        std::barrier ready(count);
        auto one = [&](std::int32_t i) {
            Workspace& w = i == 0 ? work : *copies[static_cast<std::size_t>(i) - 1];
            w.load(input);
            ready.arrive_and_wait();
            seconds[static_cast<std::size_t>(i)] = timed(w);
        };
        std::vector<std::thread> others;
        for (std::int32_t i = 1; i < count; ++i) others.emplace_back(one, i);
        one(0);
        for (std::thread& t : others) t.join();
        double rate = 0;
        for (const double t : seconds) rate += 1 / t;
        return count / rate;
    }
};

void solverBenchmark(benchmark::State& state, Phase phase, Form form, SystemKind kind) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    Runner runner(phase, form, kind, n);
    if (const char* why = runner.unavailable()) {
        state.SkipWithError(why);
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double seconds = runner.run();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double perSolve = total / static_cast<double>(state.iterations());
    results()[key(phase, form, kind, n)] = perSolve;
    if ((form == Form::FastOneCore || form == Form::Fast) && kind == SystemKind::Random && peaks().fused > 0) {
        const double cores = form == Form::Fast ? (availableProcessors() - 1) + 1.0 : 1.0;
        state.counters["of_floor"] = floorSeconds(phase, n) / cores / perSolve;
    }
}

// Two forms timed by turns, the one that goes first changing every round,
// so that both meet the same load of a shared machine: the ratios the
// targets are read from, less at the mercy of a neighbour than two
// benchmarks minutes apart.
struct PairedResult {
    std::string name;
    std::int32_t n = 0;
    double first = 0, second = 0;  // the best of each
    double medianRatio = 0;        // of first over second in the same round
    std::int32_t rounds = 0;
};

std::vector<PairedResult>& pairedResults() {
    static std::vector<PairedResult> list;
    return list;
}

void pairedBenchmark(benchmark::State& state, const std::string& name, Phase phase, Form first, Form second) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const auto rounds = static_cast<std::int32_t>(state.range(1));
    Runner a(phase, first, SystemKind::Random, n);
    Runner b(phase, second, SystemKind::Random, n);
    for (const Runner* r : {&a, &b}) {
        if (const char* why = r->unavailable()) {
            state.SkipWithError(why);
            return;
        }
    }
    PairedResult result{name, n, 1e300, 1e300, 0, rounds};
    std::vector<double> ratios;
    for (auto _ : state) {
        for (std::int32_t round = 0; round < rounds; ++round) {
            double ta = 0, tb = 0;
            if (round % 2 == 0) {
                ta = a.run();
                tb = b.run();
            } else {
                tb = b.run();
                ta = a.run();
            }
            result.first = std::min(result.first, ta);
            result.second = std::min(result.second, tb);
            ratios.push_back(ta / tb);
        }
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t middle = ratios.size() / 2;
    result.medianRatio = ratios.size() % 2 == 1 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
    state.counters["first_ms"] = result.first * 1e3;
    state.counters["second_ms"] = result.second * 1e3;
    state.counters["median_ratio"] = result.medianRatio;
    pairedResults().push_back(result);
}

void peakBenchmark(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(peaks().fused);
    state.counters["fused_lane_ops/s"] = peaks().fused;
    state.counters["fused_all_cores/s"] = peaks().fusedAllCores;
    state.counters["avx2_div/s"] = peaks().division.avx2;
    state.counters["scalar_div/s"] = peaks().division.scalar;
}

const std::int32_t sizes[] = {100, 500, 1000, 2000, 4000};
// On all cores only (one core would take minutes), beside OpenBLAS on all cores.
const std::int32_t largeSizes[] = {8000};
const std::int32_t literalSizes[] = {100, 500, 1000, 2000};  // O(n^3) with a large constant

void add(const std::string& name, Phase phase, Form form, SystemKind kind, const std::int32_t* first,
         const std::int32_t* last) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(), [phase, form, kind](benchmark::State& s) {
        solverBenchmark(s, phase, form, kind);
    });
    for (const std::int32_t* n = first; n != last; ++n) b->Arg(*n);
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

void registerAll() {
    benchmark::RegisterBenchmark("Peaks", peakBenchmark)->Iterations(1);
    const auto* all = std::begin(sizes);
    const auto* allEnd = std::end(sizes);
    for (const Phase phase : {Phase::Forward, Phase::Back, Phase::Solve}) {
        const std::string p = phaseNames[static_cast<int>(phase)];
        add(p + "/FastOneCore", phase, Form::FastOneCore, SystemKind::Random, all, allEnd);
        add(p + "/FastRunnerUpOneCore", phase, Form::FastRunnerUpOneCore, SystemKind::Random, all, allEnd);
        add(p + "/Fast", phase, Form::Fast, SystemKind::Random, all, allEnd);
        add(p + "/Fast", phase, Form::Fast, SystemKind::Random, std::begin(largeSizes), std::end(largeSizes));
    }
    add("Solve/Literal", Phase::Solve, Form::Literal, SystemKind::Random, std::begin(literalSizes), std::end(literalSizes));
    add("Solve/OpenBlasOneThread", Phase::Solve, Form::OpenBlasOneThread, SystemKind::Random, all, allEnd);
    add("Solve/OpenBlasAllCores", Phase::Solve, Form::OpenBlasAllCores, SystemKind::Random, all, allEnd);
    add("Solve/OpenBlasAllCores", Phase::Solve, Form::OpenBlasAllCores, SystemKind::Random, std::begin(largeSizes),
        std::end(largeSizes));
    add("Solve/ReferenceLapack", Phase::Solve, Form::ReferenceLapack, SystemKind::Random, std::begin(literalSizes),
        std::end(literalSizes));
    // Systems whose rows need rotating: the literal form is O(n^4) on them.
    const std::int32_t rotating[] = {300, 2000};
    for (auto [name, kind] : {std::pair{"AntiDiagonal", SystemKind::AntiDiagonal}, std::pair{"Permuted", SystemKind::Permuted}}) {
        add(std::string("Solve/FastOneCore/") + name, Phase::Solve, Form::FastOneCore, kind, std::begin(rotating), std::end(rotating));
        add(std::string("Solve/Literal/") + name, Phase::Solve, Form::Literal, kind, std::begin(rotating), std::begin(rotating) + 1);
    }
    // By turns: the solve on all cores against OpenBLAS on all cores, and
    // each phase on one core against all cores ({n, rounds}).
    auto paired = [](const std::string& name, Phase phase, Form first, Form second,
                     std::initializer_list<std::pair<std::int32_t, std::int32_t>> runs) {
        auto* b = benchmark::RegisterBenchmark(("Paired/" + name).c_str(),
                                               [name, phase, first, second](benchmark::State& s) {
                                                   pairedBenchmark(s, name, phase, first, second);
                                               });
        for (const auto& [n, rounds] : runs) b->Args({n, rounds});
        b->Iterations(1)->Unit(benchmark::kMillisecond);
    };
    paired("SolveAllVsOpenBlasAll", Phase::Solve, Form::Fast, Form::OpenBlasAllCores, {{2000, 9}, {4000, 7}, {8000, 3}});
    paired("ForwardOneCoreVsAll", Phase::Forward, Form::FastOneCore, Form::Fast, {{4000, 3}});
    paired("BackOneCoreVsAll", Phase::Back, Form::FastOneCore, Form::Fast, {{4000, 3}});
    // What the machine allows a team at most: one core alone against every
    // processor at once on copies of their own.
    paired("ForwardAloneVsOnEvery", Phase::Forward, Form::FastOneCore, Form::FastOneCoreOnEvery, {{4000, 3}});
    paired("BackAloneVsOnEvery", Phase::Back, Form::FastOneCore, Form::FastOneCoreOnEvery, {{4000, 3}});
}

// a over b, or 0 when either was not measured.
double ratio(double a, double b) { return (a > 0 && b > 0) ? a / b : 0.0; }

void printRatios() {
    const auto& r = results();
    if (r.empty()) return;
    auto get = [&](Phase p, Form f, std::int32_t n, SystemKind k = SystemKind::Random) {
        const auto it = r.find(key(p, f, k, n));
        return it == r.end() ? 0.0 : it->second;
    };
    const std::int32_t workers = (availableProcessors() - 1);
    std::printf("\n%s\n%s\n", openBlas().description.c_str(), referenceLapack().description.c_str());
    const KernelSet* runnerUp = runnerUpKernelSet();
    const char* next = runnerUp != nullptr ? runnerUp->name : "none";
    std::printf("Kernels %s (runner-up %s); %d processors for this process, so the fast form takes %d workers beside the "
                "caller.\n",
                bestKernelSet().name, next, availableProcessors(), workers);
    std::printf("Fused peak %.3g lane operations/s (%.3g element steps/s); division peak %.3g/s (AVX2).\n", peaks().fused,
                peaks().fused / 4, peaks().division.avx2);
    std::printf("Fused peak on all %d processors at once %.3g lane operations/s: %.2f of %d times one core's.\n",
                workers + 1, peaks().fusedAllCores, ratio(peaks().fusedAllCores, peaks().fused * (workers + 1)),
                workers + 1);
    std::printf("\nRatios from this run (times over times: above 1, the second is faster). 1 core = one thread, all = every\n"
                "processor of this process. of floor: the fused-operation floor over the time (all cores: over the cores;\n"
                "floor all*: at the peak all cores sustain together; floor*/OBLASn: that floor's time over OpenBLAS on all\n"
                "cores, the least all/OBLASn the fixed order of operations allows here).\n");
    std::printf("%6s %10s %10s %8s %10s %10s %9s %9s %10s %13s %9s %9s %10s\n", "n", "fast 1c", "fast all", "all/1c",
                "1c/OBLAS1", "all/OBLASn", "floor 1c", "floor all", "floor all*", "floor*/OBLASn", "next/best", "lit/fast",
                "refL/fast");
    std::vector<std::int32_t> every(std::begin(sizes), std::end(sizes));
    every.insert(every.end(), std::begin(largeSizes), std::end(largeSizes));
    for (const std::int32_t n : every) {
        const double one = get(Phase::Solve, Form::FastOneCore, n);
        const double every = get(Phase::Solve, Form::Fast, n);
        if (one == 0 && every == 0) continue;
        std::printf("%6d %8.2fms %8.2fms %8.2f %10.2f %10.2f %9.2f %9.2f %10.2f %13.2f %9.2f %9.1f %10.2f\n", n, one * 1e3,
                    every * 1e3, ratio(one, every), ratio(one, get(Phase::Solve, Form::OpenBlasOneThread, n)),
                    ratio(every, get(Phase::Solve, Form::OpenBlasAllCores, n)), ratio(floorSeconds(Phase::Solve, n), one),
                    ratio(floorSeconds(Phase::Solve, n) / (workers + 1), every),
                    ratio(floorSecondsAllCores(Phase::Solve, n), every),
                    ratio(floorSecondsAllCores(Phase::Solve, n), get(Phase::Solve, Form::OpenBlasAllCores, n)),
                    ratio(get(Phase::Solve, Form::FastRunnerUpOneCore, n), one), ratio(get(Phase::Solve, Form::Literal, n), one),
                    ratio(get(Phase::Solve, Form::ReferenceLapack, n), one));
    }
    std::printf("\nBy phase, one core: the runner-up kernel set (%s) against the best (%s), and the share of the floor.\n",
                next, bestKernelSet().name);
    std::printf("%6s %16s %16s %14s %14s\n", "n", "forward next/best", "back next/best", "forward floor", "back floor");
    for (const std::int32_t n : sizes) {
        if (get(Phase::Forward, Form::FastOneCore, n) == 0 && get(Phase::Back, Form::FastOneCore, n) == 0) continue;
        std::printf("%6d %16.2f %16.2f %14.2f %14.2f\n", n,
                    ratio(get(Phase::Forward, Form::FastRunnerUpOneCore, n), get(Phase::Forward, Form::FastOneCore, n)),
                    ratio(get(Phase::Back, Form::FastRunnerUpOneCore, n), get(Phase::Back, Form::FastOneCore, n)),
                    ratio(floorSeconds(Phase::Forward, n), get(Phase::Forward, Form::FastOneCore, n)),
                    ratio(floorSeconds(Phase::Back, n), get(Phase::Back, Form::FastOneCore, n)));
    }
    std::printf("\nBy phase, all cores (%d processors) against one: how many times faster, and the share of the floor on all "
                "cores.\n",
                workers + 1);
    std::printf("%6s %14s %14s %14s %14s %15s %15s\n", "n", "forward 1c/all", "back 1c/all", "forward floor",
                "back floor", "forward floor*", "back floor*");
    for (const std::int32_t n : every) {
        if (get(Phase::Forward, Form::Fast, n) == 0 && get(Phase::Back, Form::Fast, n) == 0) continue;
        std::printf("%6d %14.2f %14.2f %14.2f %14.2f %15.2f %15.2f\n", n,
                    ratio(get(Phase::Forward, Form::FastOneCore, n), get(Phase::Forward, Form::Fast, n)),
                    ratio(get(Phase::Back, Form::FastOneCore, n), get(Phase::Back, Form::Fast, n)),
                    ratio(floorSeconds(Phase::Forward, n) / (workers + 1), get(Phase::Forward, Form::Fast, n)),
                    ratio(floorSeconds(Phase::Back, n) / (workers + 1), get(Phase::Back, Form::Fast, n)),
                    ratio(floorSecondsAllCores(Phase::Forward, n), get(Phase::Forward, Form::Fast, n)),
                    ratio(floorSecondsAllCores(Phase::Back, n), get(Phase::Back, Form::Fast, n)));
    }
    const double random2000 = get(Phase::Solve, Form::FastOneCore, 2000);
    std::printf("n = 2000, fast on one core, time of a rotating system over a random one: anti-diagonal %.3f, permuted "
                "triangle %.3f\n",
                ratio(get(Phase::Solve, Form::FastOneCore, 2000, SystemKind::AntiDiagonal), random2000),
                ratio(get(Phase::Solve, Form::FastOneCore, 2000, SystemKind::Permuted), random2000));
    std::printf("n = 300, literal / fast: anti-diagonal %.0f, permuted triangle %.0f\n",
                ratio(get(Phase::Solve, Form::Literal, 300, SystemKind::AntiDiagonal),
                      get(Phase::Solve, Form::FastOneCore, 300, SystemKind::AntiDiagonal)),
                ratio(get(Phase::Solve, Form::Literal, 300, SystemKind::Permuted),
                      get(Phase::Solve, Form::FastOneCore, 300, SystemKind::Permuted)));
}

void printPaired() {
    if (pairedResults().empty()) return;
    std::printf("\nBy turns (the two forms alternately, in the same minutes of the machine's load): the best time "
                "of each,\ntheir ratio, and the median of the rounds' ratios.\n");
    std::printf("%-24s %6s %7s %12s %12s %12s %12s\n", "", "n", "rounds", "first", "second", "best ratio",
                "median ratio");
    for (const PairedResult& p : pairedResults()) {
        std::printf("%-24s %6d %7d %10.2fms %10.2fms %12.2f %12.2f\n", p.name.c_str(), p.n, p.rounds, p.first * 1e3,
                    p.second * 1e3, ratio(p.first, p.second), p.medianRatio);
    }
    // A team of P members is at most P times as fast as one core at the rate
    // one core keeps while every processor runs: the ceiling of all over one.
    auto find = [](const char* name) -> const PairedResult* {
        for (const PairedResult& p : pairedResults()) {
            if (p.name == name) return &p;
        }
        return nullptr;
    };
    const std::int32_t processors = availableProcessors();
    const char* const phases[][3] = {{"Forward elimination", "ForwardAloneVsOnEvery", "ForwardOneCoreVsAll"},
                                     {"Back substitution", "BackAloneVsOnEvery", "BackOneCoreVsAll"}};
    for (const auto& [phase, aloneName, teamName] : phases) {
        const PairedResult* alone = find(aloneName);
        const PairedResult* team = find(teamName);
        if (alone == nullptr) continue;
        std::printf("%s, n = %d: one core keeps %.2f of its rate alone (best times %.2f) while all %d processors run "
                    "it at once on copies of their own,\n  so all over one can be at most %.1f (%.1f) here; the team "
                    "reached %.1f (%.1f).\n",
                    phase, alone->n, alone->medianRatio, ratio(alone->first, alone->second), processors,
                    processors * alone->medianRatio, processors * ratio(alone->first, alone->second),
                    team != nullptr ? team->medianRatio : 0.0, team != nullptr ? ratio(team->first, team->second) : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    printPaired();
    return 0;
}
