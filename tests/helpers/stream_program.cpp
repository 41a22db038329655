// A package's program for the stream run's tests: what it does is its first argument.
//   cat              copies standard input to standard output
//   args             writes its arguments, one a line
//   spin             computes until it is ended
//   spin-children N  starts N children and a grandchild that compute until they are ended, and waits
//   sleep            sleeps until it is ended
//   exit N           ends with status N;  signal N  ends by signal N
//   out N | err N    writes N bytes of "x" to standard output | standard error, then ends
//   out-and-tmp N    writes N bytes to standard output and N to a file in /tmp
//   write-input      tries every way to change its standard input and says what it found
//   input-name       writes what /proc/self/fd/0 names
//   read-files P...  writes each file's bytes in turn
//   write-places     tries to write in its working directory and in /tmp and says which it could
//   feedback         writes two files, a link and a folder into feedback/
//   sparse-feedback  makes 64 files of 512 KiB in feedback/, all holes but a byte each
// It refuses to do anything unless it is in a box (another PID namespace than its caller's).
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) std::exit(90);
        done += static_cast<size_t>(wrote);
    }
}

void say(const std::string& line) { writeAll(1, line + "\n"); }

void copy(int from, int to) {
    char block[65536];
    for (ssize_t got; (got = ::read(from, block, sizeof block)) != 0;) {
        if (got < 0) std::exit(91);
        writeAll(to, std::string(block, static_cast<size_t>(got)));
    }
}

void writeBytes(int fd, long count) {
    std::string block(65536, 'x');
    for (long left = count; left > 0; left -= static_cast<long>(block.size())) {
        if (left < static_cast<long>(block.size())) block.resize(static_cast<size_t>(left));
        if (::write(fd, block.data(), block.size()) < 0) std::exit(92);
    }
}

// Every way to its input: the descriptor itself, the descriptor opened again for writing,
// its size, its mode. "input kept" when each one was refused.
void writeInput() {
    std::string found;
    if (::write(0, "x", 1) >= 0) found += " write";
    if (::ftruncate(0, 0) == 0) found += " truncate";
    int again = ::open("/proc/self/fd/0", O_RDWR | O_CLOEXEC);
    if (again >= 0) {
        if (::write(again, "x", 1) >= 0) found += " write-again";
        if (::pwrite(again, "x", 1, 0) >= 0) found += " pwrite-again";
        if (::ftruncate(again, 0) == 0) found += " truncate-again";
        ::close(again);
    }
    int appended = ::open("/proc/self/fd/0", O_WRONLY | O_APPEND | O_CLOEXEC);
    if (appended >= 0 && ::write(appended, "x", 1) >= 0) found += " append";
    char first = 0;
    if (::pread(0, &first, 1, 0) != 1 || first != 'i') found += " changed";
    say(found.empty() ? "input kept" : "input changed:" + found);
}

bool canWrite(const char* path) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool wrote = ::write(fd, "x", 1) == 1;
    return ::close(fd) == 0 && wrote;
}

void writePlaces() {
    say(std::string("work ") + (canWrite("mine.txt") ? "writable" : "read-only") + ", tmp " +
        (canWrite("/tmp/mine.txt") ? "writable" : "read-only") + ", feedback " +
        (canWrite("feedback/mine.txt") ? "writable" : "read-only"));
}

void feedback() {
    int fd = ::open("feedback/judgemessage.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::exit(93);
    writeAll(fd, "for the jury\n");
    ::close(fd);
    fd = ::open("feedback/score.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0);
    if (fd < 0) std::exit(93);
    writeAll(fd, "0.5\n");
    ::close(fd);  // mode 0: nobody may read it
    if (::symlink("/etc/hostname", "feedback/teammessage.txt") != 0) std::exit(93);
    if (::mkdir("feedback/folder", 0755) != 0) std::exit(93);
}

void sparseFeedback() {
    for (int i = 0; i < 64; ++i) {
        std::string name = "feedback/f" + std::to_string(100 + i);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, 512 << 10) != 0) std::exit(93);
        writeAll(fd, "x");
        ::close(fd);
    }
}

bool boxed() {
    const char* caller = std::getenv("STREAM_CALLER_PIDNS");
    char link[128];
    ssize_t got = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    return caller != nullptr && got > 0 && std::string(link, static_cast<size_t>(got)) != caller;
}

}  // namespace

int main(int argc, char** argv) {
    if (!boxed()) {
        writeAll(2, "stream_program: not boxed\n");
        return 99;
    }
    std::string mode = argc > 1 ? argv[1] : "";
    long number = argc > 2 ? std::atol(argv[2]) : 0;
    if (mode == "cat") copy(0, 1);
    else if (mode == "args") for (int i = 0; i < argc; ++i) say(argv[i]);
    else if (mode == "spin") {
        volatile unsigned long n = 0;
        for (;;) n = n + 1;
    }
    else if (mode == "spin-children") {
        for (long i = 0; i <= number; ++i) {
            pid_t pid = ::fork();
            if (pid < 0) return 95;
            if (pid > 0) continue;
            // The last one computes a generation further down, its parent waiting for it.
            if (i == number && ::fork() > 0) for (;;) ::pause();
            volatile unsigned long n = 0;
            for (;;) n = n + 1;
        }
        for (;;) ::pause();
    } else if (mode == "sleep") for (;;) ::pause();
    else if (mode == "exit") return static_cast<int>(number);
    else if (mode == "signal") { ::signal(static_cast<int>(number), SIG_DFL); ::raise(static_cast<int>(number)); }
    else if (mode == "out") writeBytes(1, number);
    else if (mode == "err") writeBytes(2, number);
    else if (mode == "out-and-tmp") {
        writeBytes(1, number);
        int fd = ::open("/tmp/beside", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return 94;
        writeBytes(fd, number);
    } else if (mode == "write-input") writeInput();
    else if (mode == "input-name") {
        char name[4096];
        ssize_t got = ::readlink("/proc/self/fd/0", name, sizeof name - 1);
        say(got > 0 ? std::string(name, static_cast<size_t>(got)) : "no name");
    } else if (mode == "read-files") {
        for (int i = 2; i < argc; ++i) {
            int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
            if (fd < 0) say(std::string("missing ") + argv[i]);
            else copy(fd, 1);
        }
    } else if (mode == "write-places") writePlaces();
    else if (mode == "feedback") feedback();
    else if (mode == "sparse-feedback") sparseFeedback();
    else return 98;
    return 0;
}
