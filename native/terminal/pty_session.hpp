#pragma once
// One program on its pseudo terminal. Each part sits behind its own lock, so a command blocked
// on one part (a pending read, a pending exit wait) never holds up another (a kill, a resize).

#include "child_process.hpp"
#include "korvel/shell/invoke.hpp"
#include "korvel/shell/result.hpp"
#include "korvel/shell/task_runtime.hpp"
#include "korvel/shell/unique_fd.hpp"
#include "pty_spawn.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvel::terminal {

using shell::UniqueFd;

// The answer of a read once the output has ended, and of every read after `kill`.
inline constexpr const char* kEndOfOutput = "EOF";
inline constexpr const char* kAlreadyKilled = "Pty already killed";
inline constexpr std::size_t kMaxReadBytes = 4096;
// What one read takes from the terminal. Its answer travels to the page as base64 text, and the
// web engine sends a message of up to 4,096 bytes inline over its socket but a larger one
// through a shared memory segment of its own, created, mapped and unmapped on both sides: that
// costs more than the message itself and, with several reads in flight, set the pace of a
// flood. 2,880 bytes are 3,840 characters of base64, with room to spare for the reply's framing.
inline constexpr std::size_t kReadBytes = 2880;
static_assert(kReadBytes <= kMaxReadBytes);

class PtySession : public std::enable_shared_from_this<PtySession> {
public:
    static shell::Result<std::shared_ptr<PtySession>> create(SpawnedPty spawned);

    // One read of 1 to 4,096 bytes; blocks until output arrives. "EOF" when the output has
    // ended (the program and everything that held its terminal are gone) or the session was killed.
    shell::Result<std::vector<std::uint8_t>> read();
    // The same read when it can answer without waiting (output is waiting, or the output has
    // ended); nullopt when it would have to wait for output or for another read.
    std::optional<shell::Result<std::vector<std::uint8_t>>> try_read();
    // Answers `responder` with one read. A page keeps several reads asked for at once, so that
    // each turn of its event loop brings several chunks; they are answered in the order they
    // were asked for, each with the bytes that follow the previous one's. Output already waiting
    // is read at once on the calling thread when no earlier read is pending; otherwise the read
    // joins a queue that one job on the blocking pool works off.
    void read_in_turn(shell::TaskRuntime& runtime, shell::Responder responder);

    // Queues `data` for the terminal's input and answers `responder` once all of it was written.
    // Inputs reach the program whole and in the order this is called, on the blocking pool.
    void write(shell::TaskRuntime& runtime, std::string data, shell::Responder responder);

    // "Pty already killed" once `kill` has closed the terminal.
    shell::Result<void> resize(std::uint16_t cols, std::uint16_t rows);

    // Blocks until the program ends; then answers at once with its code.
    shell::Result<std::uint32_t> wait_exit();

    // Ends the program and its job, closes the terminal and wakes a pending read or write; the
    // program is collected on the blocking pool, which keeps this record until then.
    void kill(shell::TaskRuntime& runtime);
    // The same without the collection job, for when the runtime itself is going away: the last
    // holder of this record then collects the program.
    void end();

private:
    struct PendingInput {
        std::string data;
        shell::Responder responder;
    };

    PtySession(SpawnedPty spawned, UniqueFd reader, UniqueFd writer, UniqueFd wake);
    void drain_input();
    void drain_reads();
    // One read with the reader lock held: nullopt when no output is waiting.
    std::optional<shell::Result<std::vector<std::uint8_t>>> read_waiting_locked();
    shell::Result<void> write_all(const std::string& data);
    // Blocks until `fd` is ready for `events` or the session is killed; false when killed.
    bool wait_ready(int fd, short events) const;

    UniqueFd wake_;  // an eventfd, readable once `kill` ran
    std::atomic<bool> killed_{false};

    std::mutex input_mutex_;
    std::deque<PendingInput> input_queue_;
    bool draining_ = false;
    UniqueFd writer_;  // used only by the one drain in progress

    std::mutex pair_mutex_;
    std::optional<UniqueFd> pair_;  // the master side; emptied by kill

    std::mutex child_mutex_;
    ChildProcess child_;

    std::mutex killer_mutex_;
    ProcessKiller killer_;

    std::mutex reader_mutex_;
    UniqueFd reader_;

    std::mutex read_queue_mutex_;
    std::deque<shell::Responder> read_queue_;
    bool reads_draining_ = false;
};

}  // namespace korvel::terminal
