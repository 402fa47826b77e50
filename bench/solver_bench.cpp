#include "solver/augmented_matrix.h"
#include "solver/back_substitution.h"
#include "division_peak.h"
#include "solver/fast_back_substitution.h"
#include "solver/fast_forward_elimination.h"
#include "solver/forward_elimination.h"
#include "solver/row_kernels.h"
#include "test_systems.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The two solver phases, literal against fast, on the same seeded systems,
// beside LAPACK's dgesv on the same matrix. Each solve is timed by itself
// (the copy of the input before it is not). Counters: div/s is the number of
// divisions the fast form executes on the system (see divisionFloor) over
// the time taken, of_peak that rate over the AVX2 division peak measured by
// this binary, so of_peak is the share of the division floor reached.
// A table of ratios from this one run is printed at the end.

extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
                       const int* ldb, int* info);

namespace {

enum class Phase { Forward, Back, Solve };
enum class Form { Literal, Fast, FastSse2, Lapack };

const DivisionPeak& peak() {
    static const DivisionPeak measured = measureDivisionPeak(0.6);
    return measured;
}

double avx2OrBestPeak() { return peak().avx2 > 0 ? peak().avx2 : peak().sse2; }

// Divisions the fast form executes on a dense system, where no entry turns
// exactly zero on the way: forward, at pivot i, the pivot row and each of
// the n-1-i rows below it divide columns i..n; back substitution, for each
// row j and pass d > j, divides columns j..d-1 and n twice (by v and by w),
// after the last row's two.
double divisionFloor(Phase phase, std::int32_t n) {
    double forward = 0, back = 2;
    for (std::int32_t i = 0; i <= n - 2; ++i) forward += static_cast<double>(n - i) * (n - i + 1);
    for (std::int32_t span = 1; span <= n - 1; ++span) back += static_cast<double>(n - span) * 2 * (span + 1);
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

struct Inputs {
    std::vector<double> system;       // as typed
    std::vector<double> triangular;   // after forward elimination, rows in their final order
};

const Inputs& inputs(SystemKind kind, std::int32_t n) {
    static std::map<std::pair<int, std::int32_t>, Inputs> cache;
    Inputs& in = cache[{static_cast<int>(kind), n}];
    if (in.system.empty()) {
        in.system = makeSystem(kind, n, 1000 + static_cast<std::uint64_t>(n));
        AugmentedMatrix m;
        allocate(m, n);
        for (std::int32_t r = 0; r < n; ++r) std::memcpy(m.rows[r], &in.system[static_cast<std::size_t>(r) * (n + 1)], sizeof(double) * (n + 1));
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
        for (std::int32_t r = 0; r < n; ++r) std::memcpy(m.rows[r], &values[static_cast<std::size_t>(r) * (n + 1)], sizeof(double) * (n + 1));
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

void runPhases(Phase phase, Form form, AugmentedMatrix& m) {
    const bool literal = form == Form::Literal;
    if (phase != Phase::Back) {
        const SolveStatus s = literal ? forwardEliminate(m) : fastForwardEliminate(m);
        if (s != SolveStatus::Ok) return;
    }
    if (phase != Phase::Forward) literal ? backSubstitute(m) : fastBackSubstitute(m);
}

void solveWithLapack(const std::vector<double>& system, std::int32_t n, std::vector<double>& a, std::vector<double>& b,
                     std::vector<int>& pivots, double& seconds) {
    // The same matrix, stored column by column as LAPACK takes it.
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t c = 0; c < n; ++c) a[static_cast<std::size_t>(c) * n + r] = system[static_cast<std::size_t>(r) * (n + 1) + c];
        b[r] = system[static_cast<std::size_t>(r) * (n + 1) + n];
    }
    const int size = n, one = 1;
    int info = 0;
    const auto start = std::chrono::steady_clock::now();
    dgesv_(&size, &one, a.data(), &size, pivots.data(), b.data(), &size, &info);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(b.data());
}

void solverBenchmark(benchmark::State& state, Phase phase, Form form, SystemKind kind) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const Inputs& in = inputs(kind, n);
    const std::vector<double>& input = phase == Phase::Back ? in.triangular : in.system;
    if (form == Form::FastSse2 && !useKernelSet(KernelSet::Sse2)) {
        state.SkipWithError("no SSE2 kernels");
        return;
    }
    Workspace work(n);
    std::vector<double> a, b;
    std::vector<int> pivots;
    if (form == Form::Lapack) {
        a.resize(static_cast<std::size_t>(n) * n);
        b.resize(n);
        pivots.resize(n);
    }
    double total = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (form == Form::Lapack) {
            solveWithLapack(input, n, a, b, pivots, seconds);
        } else {
            work.load(input);
            const auto start = std::chrono::steady_clock::now();
            runPhases(phase, form, work.m);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(work.m.rows[0][n]);
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    useKernelSet(bestKernelSet());
    const double perSolve = total / static_cast<double>(state.iterations());
    results()[key(phase, form, kind, n)] = perSolve;
    if (form != Form::Lapack && kind == SystemKind::Random) {
        const double rate = divisionFloor(phase, n) / perSolve;
        state.counters["div/s"] = rate;
        state.counters["of_peak"] = rate / avx2OrBestPeak();
    }
}

void divisionPeakBenchmark(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(peak().scalar);
    state.counters["scalar/s"] = peak().scalar;
    state.counters["sse2/s"] = peak().sse2;
    state.counters["avx2/s"] = peak().avx2;
}

const std::int32_t sizes[] = {100, 500, 1000, 2000};

void registerAll() {
    benchmark::RegisterBenchmark("DivisionPeak", divisionPeakBenchmark)->Iterations(1);
    struct Named {
        const char* name;
        Phase phase;
    } phases[] = {{"Forward", Phase::Forward}, {"Back", Phase::Back}, {"Solve", Phase::Solve}};
    struct NamedForm {
        const char* name;
        Form form;
    } forms[] = {{"Literal", Form::Literal}, {"Fast", Form::Fast}, {"FastSse2", Form::FastSse2}};
    for (const Named& p : phases) {
        for (const NamedForm& f : forms) {
            auto* b = benchmark::RegisterBenchmark((std::string(p.name) + "/" + f.name).c_str(),
                                                   [p, f](benchmark::State& s) { solverBenchmark(s, p.phase, f.form, SystemKind::Random); });
            for (std::int32_t n : sizes) b->Arg(n);
            b->UseManualTime()->Unit(benchmark::kMillisecond);
        }
    }
    auto* lapack = benchmark::RegisterBenchmark("Solve/LapackDgesv", [](benchmark::State& s) {
        solverBenchmark(s, Phase::Solve, Form::Lapack, SystemKind::Random);
    });
    for (std::int32_t n : sizes) lapack->Arg(n);
    lapack->UseManualTime()->Unit(benchmark::kMillisecond);
    // Systems whose rows need rotating: the literal form is O(n^4) on them.
    for (auto [name, kind] : {std::pair{"AntiDiagonal", SystemKind::AntiDiagonal}, std::pair{"Permuted", SystemKind::Permuted}}) {
        benchmark::RegisterBenchmark((std::string("Solve/Fast/") + name).c_str(), [kind = kind](benchmark::State& s) {
            solverBenchmark(s, Phase::Solve, Form::Fast, kind);
        })->Arg(300)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Solve/Literal/") + name).c_str(), [kind = kind](benchmark::State& s) {
            solverBenchmark(s, Phase::Solve, Form::Literal, kind);
        })->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
}

void printRatios() {
    const auto& r = results();
    if (r.empty()) return;
    auto get = [&](Phase p, Form f, SystemKind k, std::int32_t n) {
        const auto it = r.find(key(p, f, k, n));
        return it == r.end() ? 0.0 : it->second;
    };
    auto ratio = [](double a, double b) { return (a > 0 && b > 0) ? a / b : 0.0; };
    std::printf("\nRatios from this run (AVX2 division peak %.3g/s, SSE2 %.3g/s, scalar %.3g/s):\n", peak().avx2,
                peak().sse2, peak().scalar);
    // Speed-ups are literal time over fast time; lapack/fast is dgesv's time
    // over the fast solve's; of_peak is the share of the division floor.
    std::printf("%6s %17s %14s %15s %12s %10s %16s %13s %8s\n", "n", "forward lit/fast", "back lit/fast",
                "solve lit/fast", "lapack/fast", "sse2/fast", "forward of_peak", "back of_peak", "of_peak");
    for (std::int32_t n : sizes) {
        const double fastSolve = get(Phase::Solve, Form::Fast, SystemKind::Random, n);
        auto ofPeak = [&](Phase p) {
            const double t = get(p, Form::Fast, SystemKind::Random, n);
            return t > 0 ? divisionFloor(p, n) / t / avx2OrBestPeak() : 0.0;
        };
        std::printf("%6d %17.1f %14.1f %15.1f %12.2f %10.2f %16.2f %13.2f %8.2f\n", n,
                    ratio(get(Phase::Forward, Form::Literal, SystemKind::Random, n), get(Phase::Forward, Form::Fast, SystemKind::Random, n)),
                    ratio(get(Phase::Back, Form::Literal, SystemKind::Random, n), get(Phase::Back, Form::Fast, SystemKind::Random, n)),
                    ratio(get(Phase::Solve, Form::Literal, SystemKind::Random, n), fastSolve),
                    ratio(get(Phase::Solve, Form::Lapack, SystemKind::Random, n), fastSolve),
                    ratio(get(Phase::Solve, Form::FastSse2, SystemKind::Random, n), fastSolve),
                    ofPeak(Phase::Forward), ofPeak(Phase::Back), ofPeak(Phase::Solve));
    }
    const double random2000 = get(Phase::Solve, Form::Fast, SystemKind::Random, 2000);
    std::printf("n = 2000, fast, time of a rotating system over a random one: anti-diagonal %.3f, permuted triangle %.3f\n",
                ratio(get(Phase::Solve, Form::Fast, SystemKind::AntiDiagonal, 2000), random2000),
                ratio(get(Phase::Solve, Form::Fast, SystemKind::Permuted, 2000), random2000));
    std::printf("n = 300, literal / fast: anti-diagonal %.0f, permuted triangle %.0f\n",
                ratio(get(Phase::Solve, Form::Literal, SystemKind::AntiDiagonal, 300), get(Phase::Solve, Form::Fast, SystemKind::AntiDiagonal, 300)),
                ratio(get(Phase::Solve, Form::Literal, SystemKind::Permuted, 300), get(Phase::Solve, Form::Fast, SystemKind::Permuted, 300)));
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
