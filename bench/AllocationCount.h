#pragma once
// The number of allocations through the global operator new since the
// program started: the engine, the simulated library and the benchmark
// framework alike, so callers take the difference around what they measure.
// Linking bench/AllocationCount.cpp replaces the global operator new and
// delete of the program (plain malloc and free beneath).

#include <cstdint>

namespace BenchEstates {

uint64_t AllocationCount();

// The blocks the engine's small-block pool has handed out since the program
// started (all threads). They do not pass the global operator new, so a
// measurement reports both counts.
uint64_t PoolBlockCount();

}  // namespace BenchEstates
