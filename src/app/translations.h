#pragma once
// Qt's own texts (the buttons of its dialogs, the colour dialog, a text
// field's menu) in the language of the program's own texts, Chinese, whatever
// the desktop's locale: a window in Chinese with "OK" and "Cancel" in English
// reads as two programs.

namespace orvane {

// Installs Qt's Simplified Chinese catalogue (qtbase_zh_CN, Debian's
// qt6-translations-l10n) on the running application, once; later calls do
// nothing more. False when the catalogue is not installed: Qt's texts then
// stay in English. Call after the QApplication exists and before the first
// dialog opens.
bool LoadToolkitTranslations();

}  // namespace orvane
