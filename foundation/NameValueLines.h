#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace qel {

// The settings-file form shared by the server's small configuration files: one
// NAME=VALUE per line; the value is everything after the first '=' up to the line end,
// nothing trimmed, except that one trailing '\r' (a CR LF file) is removed. Blank lines
// and lines starting with '#' are ignored. Stateless and thread-safe.

// Calls take(index of the name in names, value, line number) for each line, in order.
// Which names came (one flag per name), or an error whose text is the fault: a line that
// is not NAME=VALUE with one of names ("line N is not NAME=VALUE with a known name"), a
// name given twice ("NAME is given more than once"), or the fault take returned (a
// non-empty text) for a line. Values never go into the error unless take puts them there.
Result<std::vector<bool>> ParseNameValueLines(
    std::string_view text, std::span<const char* const> names,
    const std::function<std::string(std::size_t index, std::string_view value, int line_number)>& take);

}  // namespace qel
