#pragma once

#include <QString>

#include <string_view>

// Qt's own texts (the file dialog's "Look in:", "Cancel", its columns, the stock buttons and the
// text fields' context menus) in the interface language: the catalogue of Qt's base module, as the
// desktop's Qt translations install it, follows the language the interface speaks.
namespace morvane::app::QtOwnTranslations {

// The base module's catalogue for one of the interface's languages ("zh-Hans" → "qtbase_zh_CN");
// empty for English, which Qt's texts are written in, and for a language it has no catalogue for.
QString catalogueFor(std::string_view lproj);

// Puts the catalogue of `lproj` in the application's place of the one loaded before (none for
// English); the folder is Qt's translations folder unless a test gives another. Answers whether a
// catalogue is loaded now. Main thread.
bool follow(std::string_view lproj, const QString& folder = {});

// The interface's active language (the one a "system" choice resolved to), followed now and on
// every change of language. Main thread; once per process.
void followInterfaceLanguage();

} // namespace morvane::app::QtOwnTranslations
