// Qt's own texts (standard buttons, file and folder choosers, context menus of fields and pages)
// in the suite's language: every window of the suite speaks Chinese, whatever the machine's
// locale, so Qt's dialogs do too.
#pragma once

namespace KVQtChineseTexts {

// Loads Qt's Chinese catalogues into the running application once; false when a catalogue is
// not installed (the texts then stay English).
bool Install();

} // namespace KVQtChineseTexts
