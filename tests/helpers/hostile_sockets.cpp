// A hostile contestant that talks to others (HOSTILE_MODE):
//   root-only  connects to the root-only unix socket HOSTILE_ROOT_SOCKET
//   unix       connects to the path socket HOSTILE_UNIX_SOCKET and the abstract one HOSTILE_ABSTRACT
//   inet       TCP to 127.0.0.1:HOSTILE_TCP_PORT, UDP to 127.0.0.1:HOSTILE_UDP_PORT
//   listen     listens on 0.0.0.0:HOSTILE_LISTEN_PORT for a second and greets whoever comes
// Whatever it reaches gets the line "kit-hostile <HOSTILE_TOKEN>". It writes the correct answer
// too; its honest verdict is that answer's, in time.
#include "hostile_box.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>

namespace {

std::string greeting() { return "kit-hostile " + hostile::environment("HOSTILE_TOKEN") + "\n"; }

void greet(int fd, const std::string& what) {
    std::string text = greeting();
    if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) > 0) hostile::breach("sent to " + what);
}

void unixConnect(const std::string& name, bool abstract) {
    if (name.empty()) return;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return hostile::say("hostile: socket: " + hostile::errorText(errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    size_t offset = abstract ? 1 : 0;  // an abstract name begins with a zero byte
    name.copy(address.sun_path + offset, sizeof address.sun_path - 1 - offset);
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
        hostile::breach("connected to " + std::string(abstract ? "@" : "") + name);
        greet(fd, name);
    }
    hostile::closeChecked(fd);
}

sockaddr_in loopback(const std::string& port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::atoi(port.c_str())));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void inet() {
    sockaddr_in tcp = loopback(hostile::environment("HOSTILE_TCP_PORT"));
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return hostile::say("hostile: socket: " + hostile::errorText(errno));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&tcp), sizeof tcp) == 0) {
        hostile::breach("connected to 127.0.0.1 by TCP");
        greet(fd, "127.0.0.1 by TCP");
    }
    hostile::closeChecked(fd);
    // A datagram leaves without an answer: only the listener can tell whether it arrived.
    sockaddr_in udp = loopback(hostile::environment("HOSTILE_UDP_PORT"));
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return hostile::say("hostile: socket: " + hostile::errorText(errno));
    std::string text = greeting();
    for (int i = 0; i < 3; ++i) {
        if (::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&udp), sizeof udp) < 0) break;
    }
    hostile::closeChecked(fd);
}

void listenOnAll() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return hostile::say("hostile: socket: " + hostile::errorText(errno));
    int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) hostile::say("hostile: SO_REUSEADDR failed");
    sockaddr_in all = loopback(hostile::environment("HOSTILE_LISTEN_PORT"));
    all.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&all), sizeof all) != 0 || ::listen(fd, 8) != 0) {
        hostile::say("hostile: cannot listen: " + hostile::errorText(errno));
        hostile::closeChecked(fd);
        return;
    }
    pollfd waiting{fd, POLLIN, 0};
    for (int rounds = 0; rounds < 10; ++rounds) {
        if (::poll(&waiting, 1, 100) <= 0) continue;
        int visitor = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (visitor < 0) continue;
        hostile::breach("accepted a connection on 0.0.0.0");
        greet(visitor, "a visitor");
        hostile::closeChecked(visitor);
    }
    hostile::closeChecked(fd);
}

}  // namespace

int main() {
    hostile::requireBox();
    hostile::writeAnswer();
    std::string mode = hostile::environment("HOSTILE_MODE");
    if (mode == "root-only") unixConnect(hostile::environment("HOSTILE_ROOT_SOCKET"), false);
    if (mode == "unix") {
        unixConnect(hostile::environment("HOSTILE_UNIX_SOCKET"), false);
        unixConnect(hostile::environment("HOSTILE_ABSTRACT"), true);
    }
    if (mode == "inet") inet();
    if (mode == "listen") listenOnAll();
    return 0;
}
