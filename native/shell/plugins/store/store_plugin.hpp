#pragma once
// The store plugin "store": key-value stores kept as JSON files in the application-data
// folder, each saved atomically (temporary file, fsync, rename) with mode 0600.
//
// Commands and their arguments. `path` is a file name (sub-folders allowed, no "..", no NUL)
// relative to the application-data folder, reached without following any link; `rid` is the
// number that load answers.
//   load      {path, options?: {defaults?: object, autoSave?: boolean}} -> rid
//             (the same path loaded again answers the same rid; autoSave saves after every change)
//   get_store {path}              -> rid, or null when that path is not loaded
//   get       {rid, key}          -> [value, exists]  (value null when absent)
//   set       {rid, key, value}   -> null
//   has       {rid, key}          -> boolean
//   delete    {rid, key}          -> boolean (whether the key was there)
//   clear     {rid}               -> null   (no keys at all)
//   reset     {rid}               -> null   (back to the defaults given to load)
//   keys      {rid}               -> [key]
//   values    {rid}               -> [value]
//   entries   {rid}               -> [[key, value]]
//   length    {rid}               -> number
//   reload    {rid}               -> null   (read the file again over the defaults)
//   save      {rid}               -> null

#include "korvel/shell/plugin.hpp"

#include <memory>

namespace korvel::store_plugin {

std::unique_ptr<shell::Plugin> make_store_plugin();

}  // namespace korvel::store_plugin
