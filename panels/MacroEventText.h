// The events of a macro file as the texts they stand in, read without the
// whole document: a file of thousands of rows is read this way at the speed
// of one of forty, and each row's event is read when the row is shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace macros {

// The objects of the top-level "Events" array of text, in order, each as the
// part of text it stands in (non-objects left out; none when there is no
// such array). Only plain JSON is taken: no comments, no \u escapes,
// integers only, nothing after the root, no second "Events". False for
// anything else, which the full reader reads; then *events is empty.
bool SplitEventTexts(const std::string& text, std::vector<std::string_view>* events);

}  // namespace macros
