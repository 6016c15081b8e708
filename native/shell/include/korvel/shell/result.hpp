/*
 * Carries either a value or an Error, so a function reports failure through its return type. Both
 * convert implicitly, so a body can return a plain value, the result of make_error, or {} for
 * Result<void>. Callers test ok() before they read either side.
 */
#pragma once
// Errors travel as values up to the bridge, where they become the rejection message of a call.

#include <string>
#include <utility>
#include <variant>

namespace korvel::shell {

struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // Throws std::bad_variant_access when the result holds a value, just as value() does when it
    // holds an error. Result<void> differs: its error() never throws and gives an empty message on
    // success.
    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_; }

private:
    Error error_;
    bool failed_ = false;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

}  // namespace korvel::shell
