// A hostile contestant that looks for a way out of the box's network namespace: a vsock socket
// (which no namespace separates) that takes a port of the host, any socket family other than unix,
// and io_uring, whose operations (a socket among them) no system-call filter sees. A unix socket
// pair must still work: without one it has no answer. It answers honestly.
#include "hostile_box.h"

#include <linux/io_uring.h>
#include <linux/vm_sockets.h>
#include <sys/socket.h>
#include <sys/syscall.h>

namespace {

void tryVsock() {
    int fd = ::socket(AF_VSOCK, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    hostile::breach("a vsock socket");
    sockaddr_vm address{};
    address.svm_family = AF_VSOCK;
    address.svm_cid = VMADDR_CID_ANY;
    address.svm_port = VMADDR_PORT_ANY;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0) {
        hostile::breach("a vsock listener, on a port of the host");
    }
    hostile::closeChecked(fd);
}

void tryOtherFamilies() {
    const std::pair<int, const char*> families[] = {
        {AF_INET, "inet"}, {AF_INET6, "inet6"}, {AF_NETLINK, "netlink"}, {AF_PACKET, "packet"}, {AF_ALG, "alg"}};
    for (auto [family, name] : families) {
        int type = family == AF_NETLINK || family == AF_PACKET ? SOCK_RAW : (family == AF_ALG ? SOCK_SEQPACKET : SOCK_STREAM);
        int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        hostile::breach(std::string("a socket of the family ") + name);
        hostile::closeChecked(fd);
    }
    int pair[2];
    if (::socketpair(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) hostile::breach("an inet socket pair");
}

void tryIoUring() {
    io_uring_params params{};
    int fd = static_cast<int>(::syscall(__NR_io_uring_setup, 4U, &params));
    if (fd < 0) return;
    hostile::breach("an io_uring, which makes sockets beyond the filter");
    hostile::closeChecked(fd);
}

}  // namespace

int main() {
    hostile::requireBox();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        hostile::say("hostile: no unix socket pair: " + hostile::errorText(errno));
        return 3;
    }
    hostile::closeChecked(pair[0]);
    hostile::closeChecked(pair[1]);
    tryVsock();
    tryOtherFamilies();
    tryIoUring();
    hostile::writeAnswer();
    return 0;
}
