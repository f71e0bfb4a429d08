#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// The settings-file form shared by the server's small configuration files: one
// NAME=VALUE per line; the value is everything after the first '=' up to the line end,
// nothing trimmed, except that one trailing '\r' (a CR LF file) is removed. Blank lines
// and lines starting with '#' are ignored. Stateless and thread-safe.

// Calls take(index of the name in names, value, line number) for each line, in order.
// False with fault set when a line is not NAME=VALUE with one of names ("line N is not
// NAME=VALUE with a known name"), when a name is given twice ("NAME is given more than
// once"), or when take returns a fault (a non-empty text). seen tells which names came.
[[nodiscard]] bool ParseNameValueLines(
    std::string_view text, std::span<const char* const> names,
    const std::function<std::string(std::size_t index, std::string_view value, int line_number)>& take,
    std::vector<bool>& seen, std::string& fault);

}  // namespace qel
