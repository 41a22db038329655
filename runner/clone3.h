// The kernel's clone3 arguments (its struct clone_args, as Linux 5.7 has it), one layout for every
// caller. The size passed with them tells the kernel how many fields follow: a caller that sets
// none past tls passes CloneArgumentsUpToTls, which every kernel with clone3 takes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace runner {

struct CloneArguments {
    uint64_t flags = 0;
    uint64_t pidfd = 0;
    uint64_t childTid = 0;
    uint64_t parentTid = 0;
    uint64_t exitSignal = 0;
    uint64_t stack = 0;
    uint64_t stackSize = 0;
    uint64_t tls = 0;
    uint64_t setTid = 0;
    uint64_t setTidSize = 0;
    uint64_t cgroup = 0;  // with CLONE_INTO_CGROUP: a descriptor of the group the child is born in
};

inline constexpr size_t CloneArgumentsUpToTls = offsetof(CloneArguments, setTid);

}  // namespace runner
