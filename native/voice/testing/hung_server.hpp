#pragma once
// A server on 127.0.0.1 that takes every connection and never answers on it: what a download
// meets at a host that has stopped responding. The connections end when the server does, or at
// release().

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace korvel::voice::testing {

class HungServer {
public:
    HungServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 64) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(stop_) != 0)
            throw std::runtime_error("the hung server could not listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { accept_until_stopped(); });
    }
    ~HungServer() {
        (void)!::write(stop_[1], "x", 1);
        thread_.join();
        release();
        ::close(listener_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    HungServer(const HungServer&) = delete;
    HungServer& operator=(const HungServer&) = delete;

    int port() const { return port_; }
    std::size_t connections() {
        std::lock_guard lock(mutex_);
        return accepted_;
    }
    // Waits until `count` connections were taken, or `bound` has passed; answers the number.
    std::size_t wait_for_connections(std::size_t count, std::chrono::seconds bound) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, bound, [&] { return accepted_ >= count; });
        return accepted_;
    }
    // Closes every connection taken, and from now on each one as it comes: their clients see
    // the end of the stream.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        for (int fd : open_) ::close(fd);
        open_.clear();
    }

private:
    void accept_until_stopped() {
        for (;;) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard lock(mutex_);
            if (released_) ::close(fd);
            else open_.push_back(fd);
            ++accepted_;
            changed_.notify_all();
        }
    }

    int listener_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> open_;
    std::size_t accepted_ = 0;
    bool released_ = false;
    std::thread thread_;
};

}  // namespace korvel::voice::testing
