// Accessibility of the toolkit's drawn controls: the menu bar and its popup panels, the list
// menu panels and the PNG image buttons paint their items themselves, so screen readers and
// other assistive tools learn of the items, their captions, places and states only through the
// interfaces installed here.
#pragma once

namespace KVUikitAccessible {

// Installs the interface factory once; the drawn controls call it when they are made.
void Install();

} // namespace KVUikitAccessible
