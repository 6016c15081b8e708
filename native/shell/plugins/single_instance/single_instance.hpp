#pragma once
// The single-instance plugin: the first copy of the program listens for later starts; a later
// start hands its arguments and working folder to the first copy and ends with exit code 0
// before any display is opened.

#include "korvel/shell/app.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvel::single_instance {

// Called on the main thread of the running copy with the later start's arguments (the program
// path first) and its working folder.
using SecondLaunch = std::function<void(shell::App& app, const std::vector<std::string>& argv, const std::string& cwd)>;

std::unique_ptr<shell::Plugin> make_plugin(SecondLaunch on_second_launch);

// Lets go of the lock and the socket, so that a copy started now runs on its own instead of
// handing its start to this one (a restart). Main thread only.
void release(shell::App& app);

}  // namespace korvel::single_instance
