// The limits of a contestant's run that the runner enforces and the grading shows and judges by,
// in one place.
#pragma once

#include <cstdint>

namespace kit {

// The time limit: 37 ticks of the 1193182/65536 Hz clock (2032 ms).
inline constexpr int TimeLimitTicks = 37;
inline constexpr long TimeLimitMs = TimeLimitTicks * 65536L * 1000 / 1193182;

// The memory of everything in the box, in MiB, unless the setting names another.
inline constexpr uint64_t DefaultMemoryMib = 256;
inline constexpr const char* MemoryMibSetting = "KIT_MEMORY_MIB";

// The most a run may be given: the bounds of KIT_MEMORY_MIB, and of a stream run's KIT_CPU_MS and
// KIT_OUTPUT_MIB (a package asking for more is refused before anything runs).
inline constexpr int64_t MostMemoryMib = 1 << 20;
inline constexpr int64_t MostCpuMs = 3'600'000;
inline constexpr int64_t MostOutputMib = 1 << 16;

}  // namespace kit
