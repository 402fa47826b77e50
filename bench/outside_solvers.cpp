#include "outside_solvers.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

// The paths come from bench/CMakeLists.txt (the multiarch directories of
// Debian's packages). The reference LAPACK needs libblas.so.3: loading the
// reference BLAS first, by its path, makes the loader take that one for the
// dependency (it matches loaded libraries by soname) instead of whichever
// the alternatives point to; the check after loading makes sure.

namespace {

void* load(const char* path, std::string& description) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        description += std::string("cannot load ") + path + ": " + (error != nullptr ? error : "?");
    }
    return handle;
}

// The file a symbol found through handle comes from.
std::string origin(void* handle, const char* symbol) {
    void* address = dlsym(handle, symbol);
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "?";
    return info.dli_fname;
}

OutsideSolver loadOpenBlas() {
    OutsideSolver solver;
    void* library = load(NALVEX_OPENBLAS_LIBRARY, solver.description);
    if (library == nullptr) return solver;
    solver.dgesv = reinterpret_cast<DgesvFunction>(dlsym(library, "dgesv_"));
    solver.setThreads = reinterpret_cast<void (*)(int)>(dlsym(library, "openblas_set_num_threads"));
    // Its configuration and the kernels it chose for this processor (its
    // core type, which OPENBLAS_CORETYPE would set).
    auto config = reinterpret_cast<const char* (*)()>(dlsym(library, "openblas_get_config"));
    auto core = reinterpret_cast<const char* (*)()>(dlsym(library, "openblas_get_corename"));
    const char* coreType = std::getenv("OPENBLAS_CORETYPE");
    solver.description = std::string("OpenBLAS ") + (config != nullptr ? config() : "") + ", core " +
                         (core != nullptr ? core() : "unknown") +
                         (coreType != nullptr ? std::string(" (as OPENBLAS_CORETYPE=") + coreType + " says)"
                                              : std::string(" (its own choice)")) +
                         ", from " + NALVEX_OPENBLAS_LIBRARY;
    if (solver.dgesv == nullptr || solver.setThreads == nullptr) {
        solver.dgesv = nullptr;
        solver.description += ": no dgesv_ or openblas_set_num_threads";
    }
    return solver;
}

OutsideSolver loadReferenceLapack() {
    OutsideSolver solver;
    void* blas = load(NALVEX_REFERENCE_BLAS_LIBRARY, solver.description);
    if (blas == nullptr) return solver;
    void* lapack = load(NALVEX_REFERENCE_LAPACK_LIBRARY, solver.description);
    if (lapack == nullptr) return solver;
    const std::string gemm = origin(lapack, "dgemm_");
    if (gemm != origin(blas, "dgemm_")) {
        solver.description = "reference LAPACK would use the BLAS of " + gemm;
        return solver;
    }
    solver.dgesv = reinterpret_cast<DgesvFunction>(dlsym(lapack, "dgesv_"));
    solver.description = std::string("reference LAPACK from ") + NALVEX_REFERENCE_LAPACK_LIBRARY + " over " + gemm;
    if (solver.dgesv == nullptr) solver.description += ": no dgesv_";
    return solver;
}

}  // namespace

const OutsideSolver& openBlas() {
    static const OutsideSolver solver = loadOpenBlas();
    return solver;
}

const OutsideSolver& referenceLapack() {
    static const OutsideSolver solver = loadReferenceLapack();
    return solver;
}
