#pragma once
// Values kept by the application for its plugins and commands, one per type.

#include "korvel/shell/result.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace korvel::shell {

std::string readable_type_name(const std::type_info& type);

class StateRegistry {
public:
    // Registering a second value of a type already held is a programming error;
    // the caller stops start-up with the message.
    template <class T>
    Result<void> manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = values_.emplace(std::type_index(typeid(T)), std::move(value));
        if (!inserted)
            return make_error("state for type '" + readable_type_name(typeid(T)) + "' is already being managed");
        return {};
    }

    template <class T>
    T* try_get() const {
        std::lock_guard lock(mutex_);
        auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace korvel::shell
