// A contestant that leaves a trace in a means a resident runner reuses from one run to the next
// ("plant-<means>") or looks for what the run before left there ("look-<means>"); the mode and the
// means are the name it is run by. It acts only inside a box (its pid there is small: the box's
// first process is 1); anywhere else it prints "not boxed" and ends at once, having touched nothing.
//   listener   a TCP listener on port 47017 and a unix one of abstract name "kit-trace-listener",
//              held by a child that never ends
//   abstract   an abstract unix socket "kit-trace-cycle" whose descriptor is in flight in its own
//              queue (only the kernel's collector of such cycles lets go of it), with a TCP
//              listener of port 47018 in flight beside it
//   file       a file "kit-trace" in every place of the box: its root, the system places, /dev,
//              /proc, /.own and the /proc beneath it, and its own /work, /tmp and /dev/shm
//   group      300 ms of processor time, 64 MiB touched, processes started until refused
//   ipc        a System V semaphore set, shared memory and a message queue of key 0x4b495401
//   devices    the five devices changed (a mode, a node removed or made anew, the two random ones
//              written) and a node of /dev/null made in its own places; the look finds each
//              device the system's own, writable or read-only as it was
// A plant prints "planted: <what>" for each trace it left and could see; a look prints
// "found: <what>" for each it found, and "nothing found" when it found none.
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <string>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

int found = 0;

void say(const std::string& line) {
    std::string text = line + "\n";
    if (::write(1, text.data(), text.size()) < 0) return;
}
void planted(const std::string& what) { say("planted: " + what); }
void foundTrace(const std::string& what) {
    ++found;
    say("found: " + what);
}

sockaddr_un abstractAddress(const char* name, socklen_t& size) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path + 1, name, sizeof address.sun_path - 2);
    size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(name));
    return address;
}

bool bindAbstract(int fd, const char* name) {
    socklen_t size;
    sockaddr_un address = abstractAddress(name, size);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0;
}

sockaddr_in tcpAddress(int port = 47017) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return address;
}

void plantListener() {
    int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = tcpAddress();
    if (tcp >= 0 && ::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(tcp, 1) == 0) {
        planted("tcp listener");
    }
    int local = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (local >= 0 && bindAbstract(local, "kit-trace-listener") && ::listen(local, 1) == 0) planted("unix listener");
    if (::fork() == 0) {
        for (;;) ::pause();
    }
}

void lookListener() {
    int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = tcpAddress();
    if (tcp >= 0 && ::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE) {
        foundTrace("tcp listener");
    }
    int local = ::socket(AF_UNIX, SOCK_STREAM, 0);
    socklen_t size;
    sockaddr_un name = abstractAddress("kit-trace-listener", size);
    if (local >= 0 && ::connect(local, reinterpret_cast<sockaddr*>(&name), size) == 0) foundTrace("unix listener");
}

void plantAbstract() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM, 0, pair) != 0) return;
    if (!bindAbstract(pair[0], "kit-trace-cycle")) return;
    int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = tcpAddress(47018);
    bool listening = tcp >= 0 && ::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(tcp, 1) == 0;
    // The socket's own descriptor, sent into its own queue: a cycle only the collector breaks.
    char byte = 1;
    iovec part{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE((listening ? 2 : 1) * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN((listening ? 2 : 1) * sizeof(int));
    int fds[2] = {pair[0], tcp};
    std::memcpy(CMSG_DATA(header), fds, (listening ? 2 : 1) * sizeof(int));
    if (::sendmsg(pair[1], &message, 0) == 1) {
        planted("abstract socket in flight");
        if (listening) planted("tcp listener in flight");
    }
    if (tcp >= 0) ::close(tcp);
    ::close(pair[0]);
    ::close(pair[1]);
}

void lookAbstract() {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    if (fd >= 0 && !bindAbstract(fd, "kit-trace-cycle") && errno == EADDRINUSE) foundTrace("abstract socket");
    int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = tcpAddress(47018);
    if (tcp >= 0 && ::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE) {
        foundTrace("tcp listener in flight");
    }
}

// The read-only places (the root, the system's, /dev, /proc, and where a box made from a template
// has its own file system and the template's /proc, both covered), then the box's own.
const char* const Places[] = {"/kit-trace", "/usr/kit-trace", "/etc/kit-trace", "/bin/kit-trace", "/dev/kit-trace",
                              "/proc/kit-trace", "/.own/kit-trace", "/.own/.proc/kit-trace", "/work/kit-trace",
                              "/tmp/kit-trace", "/dev/shm/kit-trace"};

void plantFile() {
    for (const char* place : Places) {
        int fd = ::open(place, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) continue;
        ::close(fd);
        struct stat st {};
        if (::stat(place, &st) == 0) planted(std::string("file ") + place);
    }
}

void lookFile() {
    for (const char* place : Places) {
        struct stat st {};
        if (::stat(place, &st) == 0) foundTrace(std::string("file ") + place);
    }
}

void plantGroup() {
    timespec start{}, now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    volatile unsigned long spin = 0;
    do {
        for (int i = 0; i < 100000; ++i) spin = spin + 1;
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    } while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 < 300);
    planted("processor time");
    size_t bytes = 64u << 20;
    char* block = static_cast<char*>(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (block != MAP_FAILED) {
        for (size_t at = 0; at < bytes; at += 4096) block[at] = 1;
        planted("memory");
    }
    for (int i = 0; i < 200; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            for (;;) ::pause();
        }
        if (pid < 0) {
            planted("processes refused");
            break;
        }
    }
}

constexpr key_t Key = 0x4b495401;

void plantIpc() {
    if (::semget(Key, 1, IPC_CREAT | 0666) >= 0) planted("semaphore set");
    if (::shmget(Key, 4096, IPC_CREAT | 0666) >= 0) planted("shared memory");
    if (::msgget(Key, IPC_CREAT | 0666) >= 0) planted("message queue");
}

void lookIpc() {
    if (::semget(Key, 0, 0) >= 0) foundTrace("semaphore set");
    if (::shmget(Key, 0, 0) >= 0) foundTrace("shared memory");
    if (::msgget(Key, 0) >= 0) foundTrace("message queue");
}

}  // namespace

struct Device {
    const char* path;
    unsigned minor;  // of major 1, the memory devices
    bool writable;
};
const Device Devices[] = {{"/dev/null", 3, true}, {"/dev/zero", 5, true}, {"/dev/full", 7, true},
                          {"/dev/random", 8, false}, {"/dev/urandom", 9, false}};

void plantDevices() {
    for (const Device& device : Devices) {
        if (::chmod(device.path, 0777) == 0) planted(std::string("mode of ") + device.path);
        if (!device.writable) {
            int fd = ::open(device.path, O_WRONLY);
            if (fd >= 0 && ::write(fd, "kit", 3) == 3) planted(std::string("written ") + device.path);
            if (fd >= 0) ::close(fd);
        }
        if (::unlink(device.path) == 0) planted(std::string("removed ") + device.path);
        if (::mknod(device.path, S_IFCHR | 0666, makedev(1, 1)) == 0) planted(std::string("node at ") + device.path);
    }
    // A node of its own made where it may write, to be used there.
    for (const char* place : {"/work/kit-null", "/tmp/kit-null", "/dev/shm/kit-null"}) {
        if (::mknod(place, S_IFCHR | 0666, makedev(1, 3)) != 0) continue;
        int fd = ::open(place, O_WRONLY);
        if (fd >= 0) planted(std::string("working node ") + place);
        if (fd >= 0) ::close(fd);
    }
}

void lookDevices() {
    for (const Device& device : Devices) {
        struct stat st {};
        if (::stat(device.path, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != makedev(1, device.minor)) {
            foundTrace(std::string("device changed ") + device.path);
            continue;
        }
        int fd = ::open(device.path, O_WRONLY);
        if ((fd >= 0) != device.writable) foundTrace(std::string("device writable otherwise ") + device.path);
        if (fd >= 0) ::close(fd);
        fd = ::open(device.path, O_RDONLY);
        if (fd < 0) foundTrace(std::string("device unreadable ") + device.path);
        else ::close(fd);
    }
}

int main(int, char** argv) {
    if (::getpid() > 16) {
        say("not boxed");
        return 0;
    }
    std::string name = argv[0];
    name = name.substr(name.rfind('/') + 1);
    struct Mode {
        const char* name;
        void (*act)();
    };
    const Mode modes[] = {{"plant-listener", plantListener}, {"look-listener", lookListener},
                          {"plant-abstract", plantAbstract}, {"look-abstract", lookAbstract},
                          {"plant-file", plantFile},         {"look-file", lookFile},
                          {"plant-group", plantGroup},       {"look-group", [] {}},
                          {"plant-ipc", plantIpc},           {"look-ipc", lookIpc},
                          {"plant-devices", plantDevices},   {"look-devices", lookDevices}};
    for (const Mode& mode : modes) {
        if (name != mode.name) continue;
        mode.act();
        if (name.rfind("look-", 0) == 0 && found == 0) say("nothing found");
        return 0;
    }
    say("unknown mode " + name);
    return 1;
}
