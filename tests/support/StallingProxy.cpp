/*
 * Runs a loopback TCP relay on one background thread that polls a wake pipe, the listening socket
 * and every client/server socket pair. Each accepted client is paired with a fresh connection to
 * the target port, or with -1 when there is no target or connecting fails; then its bytes are read
 * and discarded. The test thread reaches the relay only through the atomic stalled flag, the
 * mutex-guarded marker and the atomic accept counter; the destructor wakes the thread through the
 * pipe, joins it, then closes every descriptor.
 */
#include "StallingProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

struct StallingProxy::Private
{
    quint16 target = 0;
    int listener = -1;
    // The destructor writes one byte to the write end; poll sees the read end ready and run()
    // returns.
    int wakePipe[2] = {-1, -1};
    quint16 port = 0;
    std::atomic<bool> stalled{false};
    QByteArray marker;
    std::mutex markerMutex;
    std::atomic<int> accepted{0};
    std::thread thread;

    struct Pair
    {
        int client = -1;
        int server = -1; // -1 without a target
    };
    std::vector<Pair> pairs;

    static void closeFd(int &fd)
    {
        // Resets to -1, so closing the same descriptor twice does nothing.
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    int connectTarget() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(target);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    // Copies what is readable on `from` to `to`; false when `from` closed or failed.
    bool pass(int from, int to, bool fromClient)
    {
        char buffer[16384];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        if (fromClient) {
            std::lock_guard<std::mutex> lock(markerMutex);
            // The marker is looked for inside a single read only; the chunk that holds it is still
            // forwarded, and the server's reply to it is the first thing dropped.
            if (!marker.isEmpty() && QByteArray::fromRawData(buffer, n).contains(marker))
                stalled = true;
        }
        // With no server descriptor the loop is skipped, so the bytes are swallowed and the pair
        // stays open.
        for (ssize_t sent = 0; to >= 0 && sent < n;) {
            const ssize_t w = ::write(to, buffer + sent, size_t(n - sent));
            if (w <= 0)
                return false;
            sent += w;
        }
        return true;
    }

    void run()
    {
        for (;;) {
            std::vector<pollfd> fds{{wakePipe[0], POLLIN, 0}, {listener, POLLIN, 0}};
            for (const Pair &p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                // A pair without server keeps its slot with no events, so pair i always sits at
                // indexes 2+2i and 3+2i; pair 1, for example, at 4 and 5.
                fds.push_back({p.server, short(p.server >= 0 ? POLLIN : 0), 0});
            }
            // A failed poll, such as one interrupted by a signal, is simply retried.
            if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0)
                continue;
            if (fds[0].revents)
                return;
            // Clients accepted below go straight into kept, so only the pairs present before this
            // poll are examined; pairs closed here are not carried over.
            const size_t polled = pairs.size();
            std::vector<Pair> kept;
            for (size_t i = 0; i < polled; ++i) {
                Pair p = pairs[i];
                const short fromClient = fds[2 + 2 * i].revents;
                const short fromServer = fds[2 + 2 * i + 1].revents;
                bool open = true;
                // A hang-up or error is routed into pass() too, whose read then returns 0 or -1
                // and closes the pair.
                if (fromClient & (POLLIN | POLLHUP | POLLERR))
                    open = pass(p.client, p.server, true);
                if (open && p.server >= 0 && (fromServer & (POLLIN | POLLHUP | POLLERR))) {
                    if (stalled) {
                        // Dropped: the client hears nothing more, not even the close.
                        char sink[16384];
                        // Once the server closes, only its descriptor is closed; the client's
                        // stays open, so the client waits on with no reply and no close.
                        if (::read(p.server, sink, sizeof sink) <= 0)
                            closeFd(p.server);
                    } else {
                        open = pass(p.server, p.client, false);
                    }
                }
                if (open) {
                    kept.push_back(p);
                } else {
                    closeFd(p.client);
                    closeFd(p.server);
                }
            }
            if (fds[1].revents & POLLIN) {
                const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    ++accepted;
                    // Connecting to the target blocks this thread until it succeeds or fails.
                    kept.push_back({client, target ? connectTarget() : -1});
                }
            }
            pairs = std::move(kept);
        }
    }
};

StallingProxy::StallingProxy(quint16 targetPort) : d(std::make_unique<Private>())
{
    d->target = targetPort;
    d->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding port 0 lets the kernel choose a free port, read back with getsockname; on any
    // failure port() stays 0 and no thread starts.
    if (d->listener < 0 || ::bind(d->listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(d->listener, 16) != 0
        || ::getsockname(d->listener, reinterpret_cast<sockaddr *>(&address), &length) != 0
        || ::pipe2(d->wakePipe, O_CLOEXEC) != 0) {
        Private::closeFd(d->listener);
        return;
    }
    d->port = ntohs(address.sin_port);
    // The thread gets the raw Private pointer; the destructor joins it before d is freed.
    d->thread = std::thread([p = d.get()] { p->run(); });
}

StallingProxy::~StallingProxy()
{
    if (d->thread.joinable()) {
        const char stop = 's';
        (void)!::write(d->wakePipe[1], &stop, 1);
        d->thread.join();
    }
    for (Private::Pair &p : d->pairs) {
        Private::closeFd(p.client);
        Private::closeFd(p.server);
    }
    Private::closeFd(d->listener);
    Private::closeFd(d->wakePipe[0]);
    Private::closeFd(d->wakePipe[1]);
}

quint16 StallingProxy::port() const
{
    return d->port;
}

void StallingProxy::stall()
{
    // The thread checks the flag on every server read, so existing and later connections alike
    // stop hearing from the server.
    d->stalled = true;
}

void StallingProxy::stallOn(const QByteArray &marker)
{
    std::lock_guard<std::mutex> lock(d->markerMutex);
    d->marker = marker;
}

int StallingProxy::connectionCount() const
{
    return d->accepted;
}
