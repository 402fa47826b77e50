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
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The two solver phases on the same seeded systems: the literal form, the
// fast form on one core and with all its workers, the fast form with the
// runner-up kernel set (the one this processor runs of the next lower
// preference: Avx2Fma on an AVX-512 processor, on an AVX2 and FMA one the
// set that divides with the divider) and the solve with every other set this
// processor runs, and dgesv of OpenBLAS on one thread and on all cores (with
// the kernels it chooses itself for this processor) and of the reference
// LAPACK on the same matrix. Each solve is timed by itself (the copy of the
// input before it is not). Tables of ratios from this one run are printed
// at the end, the processor and OpenBLAS's configuration named above them,
// and then the ratios the targets are read from measured again by turns
// (Paired/): the two forms alternately, round after round. Among them the
// runner-up set against the best, and each phase on one core alone against
// the same on every processor at once, each on a copy of its own: how far a
// team of them can be faster than one core on this machine, where the cores
// slow one another down (clock, shared cache, memory) with nothing to share.
//
// The floor: a division without the divider is one multiplication and two
// fused multiply-adds, an elimination step one more subtraction, all on the
// two fused pipes; so the fastest a set that divides so can be is its count
// of those operations (see operationCount) over the fused peak of its own
// lanes that this binary measures (four in AVX2 registers, eight in AVX-512
// ones).

namespace {

enum class Phase { Forward, Back, Solve };
// FastOneCoreOnEvery: the one-core form on every processor at once, each on
// a copy of its own, so nothing is shared but the machine. The fast forms
// run the best kernel set unless a set is given; FastRunnerUp... the
// runner-up one.
enum class Form {
    Literal,
    Fast,
    FastOneCore,
    FastRunnerUpOneCore,
    FastRunnerUp,
    FastOneCoreOnEvery,
    OpenBlasOneThread,
    OpenBlasAllCores,
    ReferenceLapack
};

const char* const phaseNames[] = {"Forward", "Back", "Solve"};

const DivisionPeak& divisionPeak() {
    static const DivisionPeak measured = measureDivisionPeak(0.6);
    return measured;
}

// The fused peak of vectors of `lanes` doubles, in lane operations per
// second: on one core, and on every processor of the process at once.
struct FusedPeak {
    double oneCore = 0;
    double allCores = 0;
};

// Measured on first use for each width.
const FusedPeak& fusedPeak(std::int32_t lanes) {
    static std::map<std::int32_t, FusedPeak> measured;
    const auto [at, added] = measured.try_emplace(lanes);
    if (added) {
        FusedPeak& p = at->second;
        p.oneCore = measureFusedPeak(lanes, 0.3);
        // The best of several: on a shared machine a neighbour's load only
        // ever lowers it.
        for (int round = 0; round < 5; ++round) {
            const double rate = measureFusedPeakOnAllCores(lanes, availableProcessors(), p.oneCore, 0.2);
            if (rate > p.allCores) p.allCores = rate;
        }
    }
    return at->second;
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

// The set a fast form runs: `given`, or the form's own.
const KernelSet* kernelSetOf(Form form, const KernelSet* given) {
    if (given != nullptr) return given;
    if (form == Form::FastRunnerUpOneCore || form == Form::FastRunnerUp) return runnerUpKernelSet();
    return &bestKernelSet();
}

// The peak of a set's own lanes, or none when it divides with the divider.
const FusedPeak& fusedPeakOf(const KernelSet& set) {
    static const FusedPeak none;
    return set.fused ? fusedPeak(set.kernels.sizes.lanes) : none;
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

// The floor of a set on one core (of the best set when none is given); 0
// for a set that divides with the divider.
double floorSeconds(Phase phase, std::int32_t n, const KernelSet& set = bestKernelSet()) {
    const double peak = fusedPeakOf(set).oneCore;
    return peak > 0 ? operationCount(phase, n) / peak : 0;
}

// The floor on all cores at the rate they sustain together, which on a
// machine whose cores slow down under load is above the one-core floor
// over the number of cores.
double floorSecondsAllCores(Phase phase, std::int32_t n, const KernelSet& set = bestKernelSet()) {
    const double peak = fusedPeakOf(set).allCores;
    return peak > 0 ? operationCount(phase, n) / peak : 0;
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

bool isFast(Form form) {
    return form == Form::Fast || form == Form::FastOneCore || form == Form::FastRunnerUpOneCore ||
           form == Form::FastRunnerUp || form == Form::FastOneCoreOnEvery;
}

bool onOneCore(Form form) {
    return form == Form::FastOneCore || form == Form::FastRunnerUpOneCore || form == Form::FastOneCoreOnEvery;
}

// The key of a result: a fast form by its cores and the set it ran, so
// that the runner-up's runs are found under that set's name too.
std::string key(Phase phase, Form form, SystemKind kind, std::int32_t n, const KernelSet* set = nullptr) {
    std::string how = std::to_string(static_cast<int>(form));
    if (isFast(form) && form != Form::FastOneCoreOnEvery) {
        const KernelSet* ran = kernelSetOf(form, set);
        how = std::string(onOneCore(form) ? "1c " : "all ") + (ran != nullptr ? ran->name : "none");
    }
    return std::to_string(static_cast<int>(phase)) + "/" + how + "/" + std::to_string(static_cast<int>(kind)) + "/" +
           std::to_string(n);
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

// Sets up the outside solvers' threads for the form.
struct FormSetting {
    explicit FormSetting(Form form) {
        const OutsideSolver* outside = outsideSolver(form);
        if (outside != nullptr && outside->setThreads != nullptr) {
            outside->setThreads(form == Form::OpenBlasAllCores ? availableProcessors() : 1);
        }
    }
};

// A form and, for a fast one, the kernel set it runs (nullptr: the form's own).
struct Way {
    Form form;
    const KernelSet* set = nullptr;
};

// One form of one phase on one system, ready to be timed run after run.
struct Runner {
    Phase phase;
    Form form;
    std::int32_t n;
    const std::vector<double>& input;
    const OutsideSolver* outside;
    const KernelSet* set;  // of a fast form
    SolveSettings settings;
    Workspace work;
    std::vector<std::unique_ptr<Workspace>> copies;  // the other processors' own, for FastOneCoreOnEvery
    std::vector<double> a, b;
    std::vector<int> pivots;
    std::string why;

    Runner(Phase p, Way way, SystemKind kind, std::int32_t size)
        : phase(p),
          form(way.form),
          n(size),
          input(p == Phase::Back ? inputs(kind, size).triangular : inputs(kind, size).system),
          outside(outsideSolver(way.form)),
          set(isFast(way.form) ? kernelSetOf(way.form, way.set) : nullptr),
          settings{onOneCore(way.form) ? 1 : 0, set},
          work(size) {
        if (outside != nullptr) {
            a.resize(static_cast<std::size_t>(n) * n);
            b.resize(n);
            pivots.resize(n);
        }
    }
    // Why the form cannot run here, or nullptr.
    const char* unavailable() {
        if (isFast(form) && set == nullptr) return "no other kernel set runs here";
        if (set != nullptr && !set->available()) {
            why = std::string(set->name) + " needs " + set->needs;
            return why.c_str();
        }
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

void solverBenchmark(benchmark::State& state, Phase phase, Way way, SystemKind kind) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    Runner runner(phase, way, kind, n);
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
    results()[key(phase, way.form, kind, n, way.set)] = perSolve;
    if (runner.set != nullptr && way.form != Form::FastOneCoreOnEvery && kind == SystemKind::Random &&
        floorSeconds(phase, n, *runner.set) > 0) {
        const double cores = onOneCore(way.form) ? 1.0 : availableProcessors();
        state.counters["of_floor"] = floorSeconds(phase, n, *runner.set) / cores / perSolve;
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

void pairedBenchmark(benchmark::State& state, const std::string& name, Phase phase, Way first, Way second) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const auto rounds = static_cast<std::int32_t>(state.range(1));
    Runner a(phase, first, SystemKind::Random, n);
    Runner b(phase, second, SystemKind::Random, n);
    for (Runner* r : {&a, &b}) {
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
    const FusedPeak& best = fusedPeakOf(bestKernelSet());
    for (auto _ : state) benchmark::DoNotOptimize(best.oneCore);
    state.counters["fused_lane_ops/s"] = best.oneCore;
    state.counters["fused_all_cores/s"] = best.allCores;
    state.counters["avx2_div/s"] = divisionPeak().avx2;
    state.counters["scalar_div/s"] = divisionPeak().scalar;
}

const std::int32_t sizes[] = {100, 500, 1000, 2000, 4000};
// On all cores only (one core would take minutes), beside OpenBLAS on all cores.
const std::int32_t largeSizes[] = {8000};
const std::int32_t literalSizes[] = {100, 500, 1000, 2000};  // O(n^3) with a large constant

// Sizes for the sets other than the best and the runner-up: on one core
// only, where the slowest set takes some seconds at n = 2000.
const std::int32_t everySetSizes[] = {1000, 2000};

void add(const std::string& name, Phase phase, Way way, SystemKind kind, const std::int32_t* first,
         const std::int32_t* last) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(), [phase, way, kind](benchmark::State& s) {
        solverBenchmark(s, phase, way, kind);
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
        add(p + "/FastOneCore", phase, {Form::FastOneCore}, SystemKind::Random, all, allEnd);
        add(p + "/FastRunnerUpOneCore", phase, {Form::FastRunnerUpOneCore}, SystemKind::Random, all, allEnd);
        add(p + "/Fast", phase, {Form::Fast}, SystemKind::Random, all, allEnd);
        add(p + "/Fast", phase, {Form::Fast}, SystemKind::Random, std::begin(largeSizes), std::end(largeSizes));
    }
    const auto* large = std::begin(largeSizes);
    const auto* largeEnd = std::end(largeSizes);
    add("Solve/FastRunnerUp", Phase::Solve, {Form::FastRunnerUp}, SystemKind::Random, allEnd - 1, allEnd);
    add("Solve/FastRunnerUp", Phase::Solve, {Form::FastRunnerUp}, SystemKind::Random, large, largeEnd);
    // Every other set this processor runs, on one core.
    for (const KernelSet* set : kernelSets()) {
        if (!set->available() || set == &bestKernelSet() || set == runnerUpKernelSet()) continue;
        add(std::string("Solve/FastOneCore/") + set->name, Phase::Solve, {Form::FastOneCore, set}, SystemKind::Random,
            std::begin(everySetSizes), std::end(everySetSizes));
    }
    add("Solve/Literal", Phase::Solve, {Form::Literal}, SystemKind::Random, std::begin(literalSizes),
        std::end(literalSizes));
    add("Solve/OpenBlasOneThread", Phase::Solve, {Form::OpenBlasOneThread}, SystemKind::Random, all, allEnd);
    add("Solve/OpenBlasAllCores", Phase::Solve, {Form::OpenBlasAllCores}, SystemKind::Random, all, allEnd);
    add("Solve/OpenBlasAllCores", Phase::Solve, {Form::OpenBlasAllCores}, SystemKind::Random, large, largeEnd);
    add("Solve/ReferenceLapack", Phase::Solve, {Form::ReferenceLapack}, SystemKind::Random, std::begin(literalSizes),
        std::end(literalSizes));
    // Systems whose rows need rotating: the literal form is O(n^4) on them.
    const std::int32_t rotating[] = {300, 2000};
    for (auto [name, kind] : {std::pair{"AntiDiagonal", SystemKind::AntiDiagonal}, std::pair{"Permuted", SystemKind::Permuted}}) {
        add(std::string("Solve/FastOneCore/") + name, Phase::Solve, {Form::FastOneCore}, kind, std::begin(rotating),
            std::end(rotating));
        add(std::string("Solve/Literal/") + name, Phase::Solve, {Form::Literal}, kind, std::begin(rotating),
            std::begin(rotating) + 1);
    }
    // By turns: the runner-up kernel set against the best, on one core and
    // on all; the solve on all cores against OpenBLAS on all cores, and each
    // phase on one core against all cores ({n, rounds}).
    auto paired = [](const std::string& name, Phase phase, Way first, Way second,
                     std::initializer_list<std::pair<std::int32_t, std::int32_t>> runs) {
        auto* b = benchmark::RegisterBenchmark(("Paired/" + name).c_str(),
                                               [name, phase, first, second](benchmark::State& s) {
                                                   pairedBenchmark(s, name, phase, first, second);
                                               });
        for (const auto& [n, rounds] : runs) b->Args({n, rounds});
        b->Iterations(1)->Unit(benchmark::kMillisecond);
    };
    paired("SolveOneCoreNextVsBest", Phase::Solve, {Form::FastRunnerUpOneCore}, {Form::FastOneCore},
           {{2000, 7}, {4000, 5}});
    paired("SolveAllNextVsBest", Phase::Solve, {Form::FastRunnerUp}, {Form::Fast}, {{4000, 7}, {8000, 3}});
    paired("SolveAllVsOpenBlasAll", Phase::Solve, {Form::Fast}, {Form::OpenBlasAllCores}, {{2000, 9}, {4000, 7}, {8000, 3}});
    paired("ForwardOneCoreVsAll", Phase::Forward, {Form::FastOneCore}, {Form::Fast}, {{4000, 3}});
    paired("BackOneCoreVsAll", Phase::Back, {Form::FastOneCore}, {Form::Fast}, {{4000, 3}});
    // What the machine allows a team at most: one core alone against every
    // processor at once on copies of their own.
    paired("ForwardAloneVsOnEvery", Phase::Forward, {Form::FastOneCore}, {Form::FastOneCoreOnEvery}, {{4000, 3}});
    paired("BackAloneVsOnEvery", Phase::Back, {Form::FastOneCore}, {Form::FastOneCoreOnEvery}, {{4000, 3}});
}

// a over b, or 0 when either was not measured.
double ratio(double a, double b) { return (a > 0 && b > 0) ? a / b : 0.0; }

// The processor as the system names it ("AMD EPYC ..., family 26, model
// 2"), or "" where it does not say.
std::string processorName() {
    std::ifstream info("/proc/cpuinfo");
    std::string name, family, model;
    auto valueOf = [](const std::string& line) {
        const std::size_t colon = line.find(':');
        return colon == std::string::npos || colon + 2 > line.size() ? std::string() : line.substr(colon + 2);
    };
    for (std::string line; std::getline(info, line) && line.find_first_not_of(" \t") != std::string::npos;) {
        if (line.rfind("model name", 0) == 0) name = valueOf(line);
        if (line.rfind("cpu family", 0) == 0) family = valueOf(line);
        if (line.rfind("model\t", 0) == 0) model = valueOf(line);
    }
    if (!family.empty()) name += ", family " + family + ", model " + model;
    return name;
}

// The sets of this build this processor runs, the best first.
std::vector<const KernelSet*> setsHere() {
    std::vector<const KernelSet*> here;
    for (const KernelSet* set : kernelSets()) {
        if (set->available()) here.push_back(set);
    }
    std::sort(here.begin(), here.end(), [](const KernelSet* a, const KernelSet* b) { return a->preference > b->preference; });
    return here;
}

void printRatios() {
    const auto& r = results();
    if (r.empty()) return;
    auto get = [&](Phase p, Form f, std::int32_t n, SystemKind k = SystemKind::Random, const KernelSet* set = nullptr) {
        const auto it = r.find(key(p, f, k, n, set));
        return it == r.end() ? 0.0 : it->second;
    };
    const std::int32_t workers = (availableProcessors() - 1);
    std::printf("\nProcessor: %s; %d processors for this process.\n", processorName().c_str(), availableProcessors());
    std::printf("%s\n%s\n", openBlas().description.c_str(), referenceLapack().description.c_str());
    const KernelSet* runnerUp = runnerUpKernelSet();
    const char* next = runnerUp != nullptr ? runnerUp->name : "none";
    std::printf("Kernels %s (runner-up %s); the fast form takes %d workers beside the caller. Kernel sets here:",
                bestKernelSet().name, next, workers);
    for (const KernelSet* set : setsHere()) std::printf(" %s", set->name);
    std::printf("; not here:");
    bool none = true;
    for (const KernelSet* set : kernelSets()) {
        if (!set->available()) std::printf(" %s (needs %s)", set->name, set->needs);
        none = none && set->available();
    }
    std::printf("%s.\n", none ? " none" : "");
    for (const std::int32_t lanes : {2, 4, 8}) {
        bool used = false;
        for (const KernelSet* set : setsHere()) used = used || (set->fused && set->kernels.sizes.lanes == lanes);
        if (!used) continue;
        const FusedPeak& peak = fusedPeak(lanes);
        std::printf("Fused peak, %d lanes: %.3g lane operations/s on one core (%.3g element steps/s); on all %d at once "
                    "%.3g, %.2f of %d times one core's.\n",
                    lanes, peak.oneCore, peak.oneCore / 4, workers + 1, peak.allCores,
                    ratio(peak.allCores, peak.oneCore * (workers + 1)), workers + 1);
    }
    std::printf("Division peak %.3g/s (AVX2), %.3g/s (scalar).\n", divisionPeak().avx2, divisionPeak().scalar);
    std::printf("\nRatios from this run (times over times: above 1, the second is faster). 1 core = one thread, all = every\n"
                "processor of this process. of floor: the fused-operation floor of the best set's lanes over the time (all\n"
                "cores: over the cores; floor all*: at the peak all cores sustain together; floor*/OBLASn: that floor's time\n"
                "over OpenBLAS on all cores, the least all/OBLASn the fixed order of operations allows here).\n");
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
    std::printf("\nEach kernel set on the solve: its time over OpenBLAS's with as many threads, the share of its own floor\n"
                "(the fused-operation floor at its lanes; none for a set that divides with the divider), and its time\n"
                "over the best set's.\n");
    std::printf("%-12s %5s %6s %10s %10s %9s %10s %10s %9s\n", "set", "lanes", "n", "1 core", "1c/OBLAS1", "floor 1c",
                "all cores", "all/OBLASn", "this/best");
    for (const KernelSet* set : setsHere()) {
        for (const std::int32_t n : every) {
            const double one = get(Phase::Solve, Form::FastOneCore, n, SystemKind::Random, set);
            const double all = get(Phase::Solve, Form::Fast, n, SystemKind::Random, set);
            if (one == 0 && all == 0) continue;
            std::printf("%-12s %5d %6d %8.2fms %10.2f %9.2f %8.2fms %10.2f %9.2f\n", set->name, set->kernels.sizes.lanes, n,
                        one * 1e3, ratio(one, get(Phase::Solve, Form::OpenBlasOneThread, n)),
                        ratio(floorSeconds(Phase::Solve, n, *set), one), all * 1e3,
                        ratio(all, get(Phase::Solve, Form::OpenBlasAllCores, n)),
                        one > 0 ? ratio(one, get(Phase::Solve, Form::FastOneCore, n))
                                : ratio(all, get(Phase::Solve, Form::Fast, n)));
        }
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
    // The best kernel set against the runner-up, its share of its own floor
    // on one core, and the solve on all cores against OpenBLAS's.
    const KernelSet& best = bestKernelSet();
    const KernelSet* runnerUp = runnerUpKernelSet();
    for (const PairedResult& p : pairedResults()) {
        if (p.name == "SolveOneCoreNextVsBest" && runnerUp != nullptr) {
            std::printf("Solve on one core, n = %d: %s %.2f times as fast as %s (best times %.2f); %.2f of its floor "
                        "(best time).\n",
                        p.n, best.name, p.medianRatio, runnerUp->name, ratio(p.first, p.second),
                        ratio(floorSeconds(Phase::Solve, p.n, best), p.second));
        } else if (p.name == "SolveAllNextVsBest" && runnerUp != nullptr) {
            std::printf("Solve on all cores, n = %d: %s %.2f times as fast as %s (best times %.2f).\n", p.n, best.name,
                        p.medianRatio, runnerUp->name, ratio(p.first, p.second));
        } else if (p.name == "SolveAllVsOpenBlasAll") {
            std::printf("Solve on all cores, n = %d: %s takes %.2f times OpenBLAS's time with its own kernels (best "
                        "times %.2f).\n",
                        p.n, best.name, p.medianRatio, ratio(p.first, p.second));
        }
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
