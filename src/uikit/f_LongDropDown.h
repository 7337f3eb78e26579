// Drop-downs of thousands of lines, such as the administrative divisions.
#pragma once

class QComboBox;

namespace KVLongDropDown {

// Makes the list open as a scrolled list of its visible rows, each line sized like the first.
// The style's own menu-like drop-down measures the text and the place of every line each time
// it opens, which for thousands of lines makes the opening slow.
void Make(QComboBox* list);

} // namespace KVLongDropDown
