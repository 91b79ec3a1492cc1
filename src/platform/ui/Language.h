#pragma once

#include <QLocale>
#include <QString>

// The program's language, whatever the machine's: `idioma` 2 is Spanish, any other value
// Portuguese (Brazil).
//
// installLanguage() makes it the language of everything Qt shows and formats:
// - numbers and dates (QLocale::setDefault): every QLocale() of the program, so the grid's
//   display pictures, the reports' dates and the number fields read the same under the C
//   or an English locale as on a Brazilian machine;
// - Qt's own texts (the standard buttons of message boxes and button boxes, the file,
//   print and colour dialogs, the text fields' context menus), from Qt's translation
//   qtbase_pt_BR or qtbase_es. The file is looked for in Qt's translations folder
//   (QLibraryInfo::TranslationsPath; Debian's package qt6-translations-l10n), then beside
//   the program and in its translations/ folder. Without it Qt's texts stay English.
//
// Called again it replaces the language set before. Returns whether Qt's translation was
// found and loaded.
bool installLanguage(int idioma);

// The locale of `idioma`: Portuguese (Brazil), or Spanish with `idioma` 2.
QLocale languageLocale(int idioma);

