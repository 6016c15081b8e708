/*
 * Runs one program's terminal once it has been spawned: reads, writes, resizing, waiting for the
 * exit and ending it. Reads and writes try the descriptor first and, when it has nothing to give
 * or take, sleep in a poll that also watches an eventfd. Each of the two queues has a flag saying
 * that a pool job is working it off: the caller that raises the flag starts the job, and the job
 * lowers it when the queue is empty. Ending sets an atomic flag and makes the eventfd readable,
 * which stops sleeping and later calls alike.
 */
#include "pty_session.hpp"

#include "os_error.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace korvel::terminal {

using shell::make_error;
using shell::Result;

namespace {

// The copy gets the lowest free number from 3 up, so it never lands on standard input, output or
// error, and close-on-exec keeps it out of programs started later.
Result<UniqueFd> duplicate(int fd, const char* what) {
    UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!copy) return make_error(std::string("Could not take the terminal's ") + what + ": " + os_error_text(errno));
    return copy;
}

}  // namespace

Result<std::shared_ptr<PtySession>> PtySession::create(SpawnedPty spawned) {
    // Reader and writer are their own descriptors of the master, so closing the pair in `kill`
    // never pulls a descriptor out from under a read or write in progress.
    auto writer = duplicate(spawned.master.get(), "input");
    if (!writer) return writer.error();
    auto reader = duplicate(spawned.master.get(), "output");
    if (!reader) return reader.error();
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) return make_error("Could not create the terminal's wake-up signal: " + os_error_text(errno));
    return std::shared_ptr<PtySession>(
        new PtySession(std::move(spawned), std::move(*reader), std::move(*writer), std::move(wake)));
}

PtySession::PtySession(SpawnedPty spawned, UniqueFd reader, UniqueFd writer, UniqueFd wake)
    : wake_(std::move(wake)),
      writer_(std::move(writer)),
      pair_(std::move(spawned.master)),
      child_(std::move(spawned.child)),
      killer_(std::move(spawned.killer)),
      reader_(std::move(reader)) {}

bool PtySession::wait_ready(int fd, short events) const {
    for (;;) {
        if (killed_.load()) return false;
        pollfd fds[2] = {{fd, events, 0}, {wake_.get(), POLLIN, 0}};
        int rc = ::poll(fds, 2, -1);
        if (rc < 0 && errno != EINTR) return !killed_.load();  // let the caller's next call report the error
        // Nothing here reads the eventfd, so once signalled it stays readable for every waiter. It
        // is tested first: when output and a kill arrive together, the kill wins.
        if (fds[1].revents) return false;
        // Any event counts, including a hang-up or error that was not asked for; the caller's next
        // read or write then finds out which.
        if (fds[0].revents) return true;
    }
}

std::optional<Result<std::vector<std::uint8_t>>> PtySession::read_waiting_locked() {
    std::vector<std::uint8_t> buffer(kReadBytes, 0);
    for (;;) {
        if (killed_.load()) return make_error(kEndOfOutput);
        ssize_t n = ::read(reader_.get(), buffer.data(), buffer.size());
        if (n > 0) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        if (n == 0) return make_error(kEndOfOutput);
        // Linux answers EIO on the master once no process holds the slave side open any more.
        if (errno == EIO) return make_error(kEndOfOutput);
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return make_error("Reading from the terminal failed: " + os_error_text(errno));
        // EAGAIN means the output is open but empty, which callers must tell apart from an end or
        // an error.
        return std::nullopt;
    }
}

Result<std::vector<std::uint8_t>> PtySession::read() {
    // Held through the wait as well, so a concurrent `try_read` finds the lock taken and returns
    // at once.
    std::lock_guard lock(reader_mutex_);
    for (;;) {
        if (auto chunk = read_waiting_locked()) return std::move(*chunk);
        if (!wait_ready(reader_.get(), POLLIN)) return make_error(kEndOfOutput);
    }
}

std::optional<Result<std::vector<std::uint8_t>>> PtySession::try_read() {
    std::unique_lock lock(reader_mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return read_waiting_locked();
}

namespace {

// The page receives the chunk as a list of numbers; it travels as the bytes themselves.
void answer_read(shell::Responder& responder, const Result<std::vector<std::uint8_t>>& chunk) {
    if (chunk) responder.resolve_bytes(*chunk);
    else responder.reject(chunk.error().message);
}

}  // namespace

void PtySession::read_in_turn(shell::TaskRuntime& runtime, shell::Responder responder) {
    std::optional<Result<std::vector<std::uint8_t>>> now;
    {
        std::lock_guard lock(read_queue_mutex_);
        if (reads_draining_) {
            read_queue_.push_back(std::move(responder));
            return;
        }
        // Tried under the queue lock so that no other call can slip in between this attempt and
        // joining the queue. The lock is not held up, as `try_read` does not wait.
        now = try_read();
        if (!now) {
            read_queue_.push_back(std::move(responder));
            reads_draining_ = true;
        }
    }
    if (now) return answer_read(responder, *now);
    runtime.spawn_blocking([self = shared_from_this()] { self->drain_reads(); });
}

void PtySession::drain_reads() {
    for (;;) {
        shell::Responder next;
        {
            std::lock_guard lock(read_queue_mutex_);
            if (read_queue_.empty()) {
                // Lowered under the same lock that found the queue empty, so a later caller sees
                // false and starts a new job; no read is left stranded.
                reads_draining_ = false;
                return;
            }
            next = std::move(read_queue_.front());
            read_queue_.pop_front();
        }
        // The queue lock is released by now: `read` may block, and new reads must still be able to
        // queue.
        answer_read(next, read());
    }
}

void PtySession::write(shell::TaskRuntime& runtime, std::string data, shell::Responder responder) {
    {
        std::lock_guard lock(input_mutex_);
        input_queue_.push_back(PendingInput{std::move(data), std::move(responder)});
        if (draining_) return;
        draining_ = true;
    }
    runtime.spawn_blocking([self = shared_from_this()] { self->drain_input(); });
}

void PtySession::drain_input() {
    for (;;) {
        PendingInput next;
        {
            std::lock_guard lock(input_mutex_);
            if (input_queue_.empty()) {
                draining_ = false;
                return;
            }
            next = std::move(input_queue_.front());
            input_queue_.pop_front();
        }
        // A failed input rejects its own responder only; the loop goes on with the next one.
        auto written = write_all(next.data);
        if (written) next.responder.resolve(nullptr);
        else next.responder.reject(written.error().message);
    }
}

Result<void> PtySession::write_all(const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        if (killed_.load()) return make_error(kAlreadyKilled);
        ssize_t n = ::write(writer_.get(), p, left);
        // The terminal may take only a part: of 10,000 bytes with 4,096 accepted, `p` moves on by
        // 4,096 and 5,904 are left.
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return make_error("Writing to the terminal failed: " + os_error_text(errno));
        // The program is not reading its input: wait for room, or for `kill`.
        if (!wait_ready(writer_.get(), POLLOUT)) return make_error(kAlreadyKilled);
    }
    return {};
}

Result<void> PtySession::resize(std::uint16_t cols, std::uint16_t rows) {
    std::lock_guard lock(pair_mutex_);
    if (!pair_) return make_error(kAlreadyKilled);
    return set_window_size(pair_->get(), cols, rows);
}

Result<std::uint32_t> PtySession::wait_exit() {
    // Held for the whole wait. `end` kills through a separate lock, so it can still end the
    // program meanwhile.
    std::lock_guard lock(child_mutex_);
    return child_.wait();
}

void PtySession::end() {
    {
        std::lock_guard lock(killer_mutex_);
        killer_.kill();
    }
    {
        std::lock_guard lock(pair_mutex_);
        // The terminal itself closes with the reader's and writer's descriptors when this record
        // goes, right after the commands woken below have returned.
        pair_.reset();
    }
    // Set before the eventfd is signalled, so a thread that is between calls rather than asleep
    // also stops at its next check.
    killed_.store(true);
    std::uint64_t one = 1;
    ssize_t ignored = ::write(wake_.get(), &one, sizeof one);
    (void)ignored;
}

void PtySession::kill(shell::TaskRuntime& runtime) {
    end();
    runtime.spawn_blocking([self = shared_from_this()] { (void)self->wait_exit(); });
}

}  // namespace korvel::terminal
