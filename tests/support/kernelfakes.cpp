#include "kernelfakes.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace {

#if defined(__x86_64__)
constexpr uint32_t OwnArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t OwnArchitecture = AUDIT_ARCH_AARCH64;
#endif

constexpr uint32_t CreateRulesetVersion = 1U << 0;  // LANDLOCK_CREATE_RULESET_VERSION

bool install(const std::vector<sock_filter>& filter, unsigned flags, long& result) {
    sock_fprog program{static_cast<unsigned short>(filter.size()), const_cast<sock_filter*>(filter.data())};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    result = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
    return result >= 0;
}

}  // namespace

bool failCallsFromHereOn(const std::vector<std::pair<long, int>>& calls) {
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, OwnArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const auto& [call, err] : calls) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<uint32_t>(err)));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    long result = 0;
    return install(filter, 0, result);
}

LandlockVersionFake::LandlockVersionFake(long version) : version_(version) {
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel_) != 0) channel_[0] = channel_[1] = -1;
}

LandlockVersionFake::~LandlockVersionFake() {
    stop_ = true;
    if (answering_.joinable()) answering_.join();
    for (int fd : {channel_[0], channel_[1], listener_}) {
        if (fd >= 0) ::close(fd);
    }
}

// Only the question of the version (flags LANDLOCK_CREATE_RULESET_VERSION) reaches the listener.
bool LandlockVersionFake::offerInChild() {
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, OwnArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_landlock_create_ruleset, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, CreateRulesetVersion, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
    long listener = -1;
    if (channel_[1] < 0 || !install(filter, SECCOMP_FILTER_FLAG_NEW_LISTENER, listener)) return false;
    int fd = static_cast<int>(listener);
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof fd)] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof fd);
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    bool sent = ::sendmsg(channel_[1], &message, 0) == 1;
    ::close(fd);
    return sent;
}

bool LandlockVersionFake::answerInParent() {
    if (channel_[1] < 0) return false;
    ::close(channel_[1]);
    channel_[1] = -1;
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    ssize_t got;
    while ((got = ::recvmsg(channel_[0], &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    cmsghdr* header = got == 1 ? CMSG_FIRSTHDR(&message) : nullptr;
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return false;
    std::memcpy(&listener_, CMSG_DATA(header), sizeof listener_);
    answering_ = std::thread([this] { answer(); });
    return true;
}

// Each question gets the version; a question whose process has died meanwhile is gone (ENOENT).
void LandlockVersionFake::answer() {
    while (!stop_) {
        pollfd ready{listener_, POLLIN, 0};
        int count = ::poll(&ready, 1, 20);
        if (count <= 0 || (ready.revents & POLLIN) == 0) {
            if (count > 0 && (ready.revents & (POLLHUP | POLLERR)) != 0) return;  // no process left to ask
            continue;
        }
        seccomp_notif question{};
        if (::ioctl(listener_, SECCOMP_IOCTL_NOTIF_RECV, &question) != 0) continue;
        seccomp_notif_resp reply{};
        reply.id = question.id;
        reply.val = version_;
        ::ioctl(listener_, SECCOMP_IOCTL_NOTIF_SEND, &reply);
    }
}

}  // namespace testsupport
