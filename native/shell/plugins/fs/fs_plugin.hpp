#pragma once
// The file-system plugin "fs": the page's access to files, bound by the file-system scope.
//
// Commands and their arguments (paths are absolute, or relative to `options.baseDir`, a
// base-folder number of the path plugin; every path is resolved and checked first, and the
// entry that was checked is the one touched, through a descriptor of its folder):
//   read_dir        {path, options?: {baseDir}}            -> [{name, isDirectory, isFile, isSymlink}]
//                   (the entry itself is described: a link is neither a file nor a folder)
//   read_file       {path, options?: {baseDir}}            -> [bytes as numbers]
//   read_text_file  {path, options?: {baseDir}}            -> text (UTF-8, bad bytes replaced)
//   write_file      {path, data: [numbers], options?: {append, create, createNew, baseDir}} -> null
//                   or a bytes payload: the JSON text of {path, options}, one "\n" byte, then the
//                   file's bytes (what the page's bridge sends for a Uint8Array)
//   write_text_file {path, data: text, options?: {append, create, createNew, baseDir}} -> null
//   mkdir           {path, options?: {recursive, baseDir}} -> null
//   remove          {path, options?: {recursive, baseDir}} -> null
//   rename          {oldPath, newPath, options?: {oldPathBaseDir, newPathBaseDir}} -> null
//   exists          {path, options?: {baseDir}}            -> boolean
//   watch           {paths: [text], options?: {recursive, delayMs, baseDir}} -> rid (number)
//   unwatch         {rid}                                   -> null
//
// A watch belongs to the page that started it: it ends when that page reloads or its process
// ends, and one page holds at most 64 at a time.
//
// Watch notifications arrive as the event "korvel://fs-watch" with the payload
// {rid, kind, paths}: kind "create", "modify", "remove" or "rename" (or "any" for a batch of
// mixed kinds when delayMs is set, which gathers the changes of delayMs into one event).
//
// A path holding a NUL is refused before anything is looked at.
// Only regular files are read or written; a pipe, socket or device is refused at once.
// A read answers the whole file in one reply, so it is refused, with nothing read, for a file
// above kMaxTextReadBytes (read_text_file) or kMaxByteReadBytes (read_file, whose answer spends
// several bytes on each byte of the file).
// remove and rename act on the entry itself (a link is removed or moved, never its target),
// and both refuse a folder that holds a denied location; rename checks both of its ends.

#include "korvel/shell/plugin.hpp"

#include <cstdint>
#include <memory>

namespace korvel::fs_plugin {

inline constexpr const char* kWatchEvent = "korvel://fs-watch";
inline constexpr std::uint64_t kMaxTextReadBytes = 32u * 1024 * 1024;
inline constexpr std::uint64_t kMaxByteReadBytes = 8u * 1024 * 1024;

std::unique_ptr<shell::Plugin> make_fs_plugin();

}  // namespace korvel::fs_plugin
