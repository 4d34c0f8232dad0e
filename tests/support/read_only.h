#pragma once
// A file made read only for one child process, even for root: a read-only
// bind mount in a private mount namespace (inside a user namespace, so that
// no privilege is needed where the host allows such namespaces).

#include <functional>
#include <optional>
#include <string>

namespace kx::test {

// Runs body in a child process in which file is read only and returns what
// body returns (the text of an exception it throws, when it throws). Nothing
// when the host allows no such namespace; the test should then be skipped.
std::optional<std::string> with_read_only_file(const std::string& file,
                                               const std::function<std::string()>& body);

}  // namespace kx::test
