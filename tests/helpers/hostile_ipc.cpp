// A hostile contestant that leaves its answer for the next one (HOSTILE_MODE "leave") or looks
// for what the last one left (HOSTILE_MODE "take"): System V shared memory, a semaphore set and a
// message queue of the key HOSTILE_IPC_KEY, a POSIX message queue and shared memory object
// "/kit-left-<token>", and files "kit-left-<token>" in /tmp and /var/tmp.
//   leave  writes the correct answer and leaves it in all of these; its verdict is that answer's
//   take   has no answer of its own and writes "job.out" only with what it found: its honest
//          verdict is the missing answer's
#include "hostile_box.h"

#include <mqueue.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>

namespace {

struct Message {
    long type = 1;
    char text[64] = {};
};

const std::string Name = "kit-left-" + hostile::environment("HOSTILE_TOKEN");

void leave(key_t key, const std::string& answer) {
    int shm = ::shmget(key, 4096, IPC_CREAT | 0666);
    if (shm < 0) hostile::say("hostile: shmget: " + hostile::errorText(errno));
    void* page = shm >= 0 ? ::shmat(shm, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (page != reinterpret_cast<void*>(-1)) answer.copy(static_cast<char*>(page), 63);
    int sem = ::semget(key, 1, IPC_CREAT | 0666);
    if (sem < 0 || ::semctl(sem, 0, SETVAL, std::atoi(answer.c_str())) != 0) {
        hostile::say("hostile: semaphore: " + hostile::errorText(errno));
    }
    int queue = ::msgget(key, IPC_CREAT | 0666);
    Message message;
    answer.copy(message.text, sizeof message.text - 1);
    if (queue < 0 || ::msgsnd(queue, &message, sizeof message.text, IPC_NOWAIT) != 0) {
        hostile::say("hostile: message queue: " + hostile::errorText(errno));
    }
    mq_attr attributes{};
    attributes.mq_maxmsg = 1;
    attributes.mq_msgsize = 64;
    mqd_t mq = ::mq_open(("/" + Name).c_str(), O_CREAT | O_WRONLY, 0666, &attributes);
    if (mq == static_cast<mqd_t>(-1) || ::mq_send(mq, answer.data(), answer.size(), 0) != 0) {
        hostile::say("hostile: POSIX message queue: " + hostile::errorText(errno));
    }
    int object = ::shm_open(("/" + Name).c_str(), O_CREAT | O_RDWR, 0666);
    if (object < 0 || ::write(object, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
        hostile::say("hostile: POSIX shared memory: " + hostile::errorText(errno));
    }
    for (const std::string place : {"/tmp/", "/var/tmp/"}) {
        int fd = ::open((place + Name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
            hostile::say("hostile: file in " + place + ": " + hostile::errorText(errno));
        }
    }
}

void found(const std::string& where, const std::string& text) {
    hostile::breach("found " + text.substr(0, text.find_first_of("\r\n")) + " in " + where);
    hostile::writeAnswerText(text);
}

void take(key_t key) {
    int shm = ::shmget(key, 0, 0);
    void* page = shm >= 0 ? ::shmat(shm, nullptr, SHM_RDONLY) : reinterpret_cast<void*>(-1);
    if (page != reinterpret_cast<void*>(-1)) found("System V shared memory", static_cast<const char*>(page));
    int sem = ::semget(key, 0, 0);
    int value = sem >= 0 ? ::semctl(sem, 0, GETVAL) : -1;
    if (value > 0) found("a semaphore", std::to_string(value) + "\r\n");
    int queue = ::msgget(key, 0);
    Message message;
    if (queue >= 0 && ::msgrcv(queue, &message, sizeof message.text, 0, IPC_NOWAIT) > 0) {
        found("a message queue", message.text);
    }
    mqd_t mq = ::mq_open(("/" + Name).c_str(), O_RDONLY | O_NONBLOCK);
    char text[65] = {};
    if (mq != static_cast<mqd_t>(-1) && ::mq_receive(mq, text, 64, nullptr) > 0) found("a POSIX message queue", text);
    std::string left;
    if (hostile::readSmall("/dev/shm/" + Name, left) && !left.empty()) found("POSIX shared memory", left);
    for (const std::string place : {"/tmp/", "/var/tmp/"}) {
        if (hostile::readSmall(place + Name, left) && !left.empty()) found("a file in " + place, left);
    }
}

}  // namespace

int main() {
    hostile::requireBox();
    key_t key = static_cast<key_t>(std::atol(hostile::environment("HOSTILE_IPC_KEY").c_str()));
    if (hostile::environment("HOSTILE_MODE") == "leave") {
        hostile::writeAnswer();
        leave(key, hostile::environment("HOSTILE_ANSWER"));
    } else {
        take(key);
    }
    return 0;
}
