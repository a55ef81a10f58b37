// Times llsq against LAPACK's column-pivoted QR least-squares driver dgelsy
// on the same random well-conditioned systems, and prints for each size the
// ratio of the two times and the largest difference between the solutions.
// Both solvers get a fresh copy of the system in every iteration.
//
//   llsq_bench --benchmark_repetitions=15 --benchmark_min_time=0.2
//              --benchmark_enable_random_interleaving=true
//
// The summary gives the ratio of the medians over the repetitions and the
// ratio of the best repetitions (steadier on a busy machine); without
// repetitions both are the single run's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "state/state.h"
#include "llsq/llsq.h"
#include "recio/console.h"
#include "recio/stop.h"

extern "C" void dgelsy_(const int* m, const int* n, const int* nrhs, double* a,
                        const int* lda, double* b, const int* ldb, int* jpvt,
                        const double* rcond, int* rank, double* work,
                        const int* lwork, int* info);

namespace {

struct shape {
  int npar;
  int neq;
};
const shape sizes[] = {{1, 10}, {3, 20}, {20, 1000}};

std::string size_name(const shape& s) {
  return std::to_string(s.npar) + "x" + std::to_string(s.neq);
}

// One system: coefficients and right-hand side, independent normal
// entries (well conditioned with high probability for these shapes).
struct lsq_system {
  int npar = 0;
  int neq = 0;
  std::vector<double> rows;  // equation by equation, npar values each
  std::vector<double> cols;  // variable by variable, neq values each
  std::vector<double> rhs;
};

lsq_system make_system(const shape& s) {
  std::mt19937_64 rng(1000003u * s.npar + s.neq);
  std::normal_distribution<double> nd;
  lsq_system sys;
  sys.npar = s.npar;
  sys.neq = s.neq;
  sys.rows.resize(s.npar * s.neq);
  sys.cols.resize(s.npar * s.neq);
  for (int i = 0; i < s.neq; ++i) {
    for (int k = 0; k < s.npar; ++k) {
      const double v = nd(rng);
      sys.rows[i * s.npar + k] = v;
      sys.cols[k * s.neq + i] = v;
    }
  }
  for (int i = 0; i < s.neq; ++i) sys.rhs.push_back(nd(rng));
  return sys;
}

// Copies the system into the fit state: what the fit does before every
// solve.
void load(const lsq_system& sys) {
  fs.npar = sys.npar;
  fs.neq = sys.neq;
  const double* src = sys.rows.data();
  if (sys.npar == decltype(fs.amat)::rows()) {
    std::memcpy(&fs.amat(1, 1), src, sizeof(double) * sys.rows.size());
  } else {
    for (int i = 1; i <= sys.neq; ++i) {
      for (int k = 1; k <= sys.npar; ++k) fs.amat(k, i) = *src++;
    }
  }
  std::memcpy(&fs.bvec(1), sys.rhs.data(), sizeof(double) * sys.neq);
}

// dgelsy with its workspace sized once; solve() copies the system first,
// since dgelsy overwrites it.
struct lapack_solver {
  explicit lapack_solver(const lsq_system& sys)
      : sys(sys), a(sys.cols.size()), b(sys.rhs.size()), jpvt(sys.npar) {
    int lwork = -1;
    double query = 0;
    call(&query, lwork);
    work.resize(static_cast<std::size_t>(query));
  }
  void solve() {
    std::memcpy(a.data(), sys.cols.data(), sizeof(double) * a.size());
    std::memcpy(b.data(), sys.rhs.data(), sizeof(double) * b.size());
    std::fill(jpvt.begin(), jpvt.end(), 0);
    call(work.data(), static_cast<int>(work.size()));
  }
  void call(double* w, int lwork) {
    const int m = sys.neq, n = sys.npar, nrhs = 1;
    const double rcond = 1e-12;
    int rank = 0;
    dgelsy_(&m, &n, &nrhs, a.data(), &m, b.data(), &m, jpvt.data(), &rcond,
            &rank, w, &lwork, &info);
  }
  const lsq_system& sys;
  std::vector<double> a, b, work;
  std::vector<int> jpvt;
  int info = 0;
};

void bm_llsq(benchmark::State& st, const lsq_system* sys) {
  for (auto _ : st) {
    load(*sys);
    llsq();
    benchmark::DoNotOptimize(fs.xsol);
    benchmark::ClobberMemory();
  }
}

void bm_dgelsy(benchmark::State& st, const lsq_system* sys) {
  lapack_solver ls(*sys);
  for (auto _ : st) {
    ls.solve();
    benchmark::DoNotOptimize(ls.b.data());
    benchmark::ClobberMemory();
  }
  if (ls.info != 0) st.SkipWithError("dgelsy failed");
}

// One whole fit of the sample table, progress lines formatted but not
// written anywhere. Only par changes between fits; it is reset each time.
void bm_fit(benchmark::State& st) {
  const auto start = fs.par;
  for (auto _ : st) {
    fs.par = start;
    fit();
    benchmark::DoNotOptimize(fs.par);
    benchmark::ClobberMemory();
  }
}

// Loads the sample table into the fit state, through the program's loader.
bool load_sample() {
  std::error_code ec;
  const auto dir = std::filesystem::temp_directory_path() / "elemfit-bench";
  std::filesystem::create_directories(dir, ec);
  std::filesystem::copy_file(ELEMFIT_SAMPLE, dir / "ELEMENT.DAT",
                             std::filesystem::copy_options::overwrite_existing,
                             ec);
  if (ec) return false;
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  initpar();
  try {
    loadel();
  } catch (const run_stop&) {
    return false;
  }
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir, ec);
  return fs.nel > 0;
}

// The console table prints as usual; the wall-clock times per iteration
// (in ns) are kept for the summary.
class collecting_reporter : public benchmark::ConsoleReporter {
 public:
  struct times {
    double median = 0;
    double best = 0;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      times& t = times_[r.run_name.function_name];
      const double v = r.GetAdjustedRealTime();
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") t.median = v;
        if (r.aggregate_name == "min") t.best = v;
      } else if (r.repetitions <= 1) {
        t.median = t.best = v;
      }
    }
  }
  // Zeros when the benchmark did not run.
  times get(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? times{} : it->second;
  }

 private:
  std::map<std::string, times> times_;
};

double smallest(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<lsq_system> systems;
  for (const shape& s : sizes) systems.push_back(make_system(s));
  for (const lsq_system& sys : systems) {
    const std::string n = size_name({sys.npar, sys.neq});
    benchmark::RegisterBenchmark(("llsq/" + n).c_str(), bm_llsq, &sys)
        ->ComputeStatistics("min", smallest);
    benchmark::RegisterBenchmark(("dgelsy/" + n).c_str(), bm_dgelsy, &sys)
        ->ComputeStatistics("min", smallest);
  }

  con_set_output([](std::string_view) {});
  if (load_sample()) {
    benchmark::RegisterBenchmark("fit/sample", bm_fit)
        ->ComputeStatistics("min", smallest)
        ->Unit(benchmark::kMicrosecond);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // llsq writes nothing for these systems; keep the console quiet anyway.
  con_set_output([](std::string_view) {});
  collecting_reporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  benchmark::Shutdown();

  std::printf("\n%-10s %12s %12s %8s %12s %12s %8s %10s\n", "npar x neq",
              "llsq ns", "dgelsy ns", "ratio", "llsq best", "dgelsy best",
              "ratio", "max |dx|");
  for (const lsq_system& sys : systems) {
    const std::string n = size_name({sys.npar, sys.neq});
    const auto tl = rep.get("llsq/" + n);
    const auto tg = rep.get("dgelsy/" + n);
    load(sys);
    llsq();
    lapack_solver ls(sys);
    ls.solve();
    double diff = 0;
    for (int k = 1; k <= sys.npar; ++k) {
      diff = std::max(diff, std::fabs(fs.xsol(k) - ls.b[k - 1]));
    }
    std::printf("%-10s", n.c_str());
    for (auto [l, g] : {std::pair{tl.median, tg.median}, {tl.best, tg.best}}) {
      if (l > 0 && g > 0) {
        std::printf(" %12.1f %12.1f %8.3f", l, g, l / g);
      } else {
        std::printf(" %12s %12s %8s", "-", "-", "-");
      }
    }
    std::printf(" %10.3g\n", diff);
  }
  return 0;
}
