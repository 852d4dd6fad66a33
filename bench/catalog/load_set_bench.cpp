// The product load "/cg.asp?c=4" without HTTP: LoadSet (query, value texts,
// list envelope) against the same query alone, on the database named by
// VARLO_BENCH_CONNINFO, with the product query file of the current folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "catalog/load_sets.h"
#include "base/process_flags.h"

namespace {

varlo::db::Connection& BenchConnection() {
  static std::unique_ptr<varlo::db::Connection> conn = [] {
    const char* info = std::getenv("VARLO_BENCH_CONNINFO");
    if (info == nullptr)
      throw std::runtime_error("VARLO_BENCH_CONNINFO is not set");
    return std::make_unique<varlo::db::Connection>(info);
  }();
  return *conn;
}

void BM_LoadSetProducts(benchmark::State& state) {
  varlo::command::CommandContext ctx;
  ctx.conn = &BenchConnection();
  varlo::base::SetPriceFunctionAvailable(true);
  size_t bytes = 0;
  for (auto _ : state) {
    varlo::command::Answer answer;
    varlo::catalog::LoadSet(ctx, 4, false, answer);
    bytes = answer.text().size();
    benchmark::DoNotOptimize(answer.text().data());
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LoadSetProducts)->Unit(benchmark::kMillisecond);

void BM_ProductQueryAlone(benchmark::State& state) {
  varlo::db::Connection& conn = BenchConnection();
  const std::string sql = varlo::catalog::ProductLoadQuery(
      std::filesystem::current_path(), /*price_function_available=*/true);
  int rows = 0;
  for (auto _ : state) {
    const varlo::db::Result r = conn.Exec(sql);
    rows = r.Rows();
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_ProductQueryAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
