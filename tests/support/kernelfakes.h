// Kernels other than this one, as a runner started by a test sees them: system calls that fail
// as on a kernel without them, and a Landlock of a lower version. Each is set in the child that
// is about to start the runner (only system calls there) and holds across its exec for every
// process the runner starts.
#pragma once

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// Each call (its number) fails with its errno from here on: ENOSYS as on a kernel before it,
// EINVAL as for an argument a kernel does not know yet. False when the filter could not be set.
bool failCallsFromHereOn(const std::vector<std::pair<long, int>>& calls);

// A kernel that offers Landlock up to VERSION only: landlock_create_ruleset's question of the
// version is answered by the test's own process (a seccomp listener), every other use of it goes
// to the kernel. Made before the fork; offerInChild() in the child, answerInParent() after the
// fork in the parent; it answers until it is destroyed.
class LandlockVersionFake {
public:
    explicit LandlockVersionFake(long version);
    ~LandlockVersionFake();
    LandlockVersionFake(const LandlockVersionFake&) = delete;
    LandlockVersionFake& operator=(const LandlockVersionFake&) = delete;

    // In the child: false when the listener could not be set or handed over.
    bool offerInChild();
    // In the parent: false when the child handed over no listener.
    bool answerInParent();

private:
    void answer();

    long version_;
    int channel_[2] = {-1, -1};
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread answering_;
};

}  // namespace testsupport
