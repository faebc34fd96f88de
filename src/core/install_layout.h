#pragma once
// Where the files and programs installed with Kestrano are, found at run time from the running
// executable: the install prefix first, then the build tree the executable sits in, so a build
// works without installing and an installed program never reads the source tree.
#include <filesystem>
#include <string>

namespace kestrano {

// The build tree holding `exe_dir`: the nearest folder at or above it with a CMakeCache.txt;
// empty for an installed program.
std::filesystem::path build_tree_root(const std::filesystem::path& exe_dir);

// `relative` inside resource_dir() when it exists there, else inside the build tree's
// share/kestrano (a mirror of the installed folder); empty when neither has it.
std::filesystem::path find_resource(const std::filesystem::path& relative);
std::filesystem::path find_resource(const std::filesystem::path& relative,
                                    const std::filesystem::path& resources,
                                    const std::filesystem::path& exe_dir);

// Another program of the package (e.g. "kestrano-sim"): beside the running executable, else in
// the build tree's bin folder; empty when neither holds an executable file of that name.
std::filesystem::path find_program(const std::string& name);
std::filesystem::path find_program(const std::string& name, const std::filesystem::path& exe_dir);

}  // namespace kestrano
