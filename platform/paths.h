// Where the program lives and where a user's files go.
#pragma once

#include <functional>
#include <string>

namespace tqv::platform {

// Full path of the running executable (symbolic links resolved); empty when unknown.
std::string ExecutablePath();

// The executable's folder with its trailing '/', or empty when unknown.
std::string ExecutableFolder();

// The folder part of `path` through its last '/' ("" when there is none).
std::string FolderOf(const std::string& path);

// The user's home folder: $HOME when it names a folder by an absolute path, else the home the
// password database gives this user when that does; empty when neither does (a service account
// whose home is "/nonexistent", a user unknown to the database). No trailing '/'.
std::string UserHome();

// Why UserHome() is empty, in words for a diagnostic; empty when there is a home.
std::string UserHomeProblem();

// The choice UserHome() makes, on given facts: `homeVariable` is $HOME (null: unset),
// `passwordHome` the password database's home for this user (empty: none), `isFolder` tells
// whether a path names a folder.
std::string ChooseUserHome(const char* homeVariable, const std::string& passwordHome,
                           const std::function<bool(const std::string&)>& isFolder);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path (a relative one
// is ignored), else UserHome() + "/.config"; empty when there is no home. No trailing '/'.
std::string UserConfigDir();

// Whether files of the user may be kept in `folder` (made where missing): the folder is an
// absolute path, the nearest folder of it that exists is not writable by every user, and every
// folder above that is writable by every user has the sticky bit and holds the next folder as
// this user's or root's (as /tmp holds a private folder made by mkdtemp). So no other user can
// put, replace or take a file there. (A path through something that is no folder is not refused
// here: nothing can be made there, and the write says so.) False with the reason in `whyNot`.
bool SafeForUserFiles(const std::string& folder, std::string* whyNot = nullptr);

}  // namespace tqv::platform
