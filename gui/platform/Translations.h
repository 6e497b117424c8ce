#pragma once

class QCoreApplication;

namespace mb {

// Loads Qt's own Chinese texts (dialog buttons, file, colour and font dialogs, text context menus) so that the
// program speaks one language. False when the translation files are not installed; the program then runs with
// Qt's English texts.
bool installQtTranslations(QCoreApplication& app);

} // namespace mb
