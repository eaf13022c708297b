// How long the updater's per-row work takes for a payload of the release's
// largest size (bench/CMakeLists.txt takes it from the release's fixture):
// the copy out of the program's resources, and the write-through of the
// whole block to disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/setup.h"
#include "toolkit/disk_file.h"
#include "toolkit/mem_block.h"
#include "toolkit/res_loader.h"

namespace {

MemBlock* LoadPayload(ResLoader* loader) {
  return loader->Load(MAKEINTRESOURCEA(PLOVIK_BENCH_PAYLOAD_ID), PLOVIK_BENCH_PAYLOAD_TYPE);
}

void BM_LoadPayload(benchmark::State& state) {
  ResLoader* loader = new ResLoader;
  for (auto _ : state) {
    MemBlock* block = LoadPayload(loader);
    benchmark::DoNotOptimize(block->GetData());
    block->Release();
  }
  state.SetBytesProcessed(state.iterations() * PLOVIK_BENCH_PAYLOAD_BYTES);
  loader->Release();
}
BENCHMARK(BM_LoadPayload)->Unit(benchmark::kMillisecond);

void BM_WritePayload(benchmark::State& state) {
  ResLoader* loader = new ResLoader;
  MemBlock* block = LoadPayload(loader);
  DiskFile* file = new DiskFile;
  // The layer reaches the host's files through its drives: the temporary
  // directory stands for drive C:.
  const char* tmp = std::getenv("TMPDIR");
  const std::string directory = tmp != nullptr ? tmp : "/tmp";
  platform::Setup setup;
  setup.drives['C' - 'A'] = directory;
  platform::InstallSetup(std::move(setup));
  for (auto _ : state) {
    if (!file->Open("C:\\plovik-bench.vqs", true) || !file->Write(block)) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * block->GetSize());
  std::remove((directory + "/plovik-bench.vqs").c_str());
  file->Release();
  block->Release();
  loader->Release();
}
BENCHMARK(BM_WritePayload)->Unit(benchmark::kMillisecond);

void BM_StampInPlace(benchmark::State& state) {
  // The driver shrinks the payload's own block to carry the stamp.
  for (auto _ : state) {
    MemBlock* block = new MemBlock;
    block->Alloc(PLOVIK_BENCH_PAYLOAD_BYTES);
    block->ReAlloc(16);
    benchmark::DoNotOptimize(block->GetData());
    block->Release();
  }
}
BENCHMARK(BM_StampInPlace)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
