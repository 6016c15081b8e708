#pragma once
// A mutex over a value that remembers when a holder left by an exception, so later holders can
// tell that the value may have been left half-changed. C++ mutexes forget that on their own.

#include <exception>
#include <mutex>
#include <utility>

namespace korvel::voice {

template <class T>
class PoisoningMutex {
public:
    class Guard {
    public:
        explicit Guard(PoisoningMutex& owner)
            : owner_(owner), lock_(owner.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}
        ~Guard() {
            if (std::uncaught_exceptions() > exceptions_at_entry_) owner_.poisoned_ = true;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        // True when an earlier holder left by an exception.
        bool poisoned() const { return owner_.poisoned_; }
        T& operator*() { return owner_.value_; }
        T* operator->() { return &owner_.value_; }

    private:
        PoisoningMutex& owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_entry_;
    };

    PoisoningMutex() = default;
    explicit PoisoningMutex(T value) : value_(std::move(value)) {}

    Guard lock() { return Guard(*this); }

private:
    std::mutex mutex_;
    bool poisoned_ = false;  // written and read only under mutex_
    T value_{};
};

}  // namespace korvel::voice
