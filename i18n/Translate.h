#pragma once

#include <QString>
#include <initializer_list>
#include <string>

class QCoreApplication;

namespace quilvane {

// A text in the language chosen at start-up, UTF-8 in and out; without a
// translation the source text itself. lupdate finds the calls as it finds
// QCoreApplication::translate, so context and source must be literals (or
// marked with QT_TRANSLATE_NOOP where they are defined).
std::string Tr(const char* context, const char* source);
QString QTr(const char* context, const char* source);
// The same source text with another meaning (a column's "Run" beside a
// button's) gets its own translation.
QString QTr(const char* context, const char* source, const char* disambiguation);

// A text with a count: %n is n, and the translation chooses the language's
// plural form (Qt's numerus forms). Untranslated, the English source's "(s)"
// follows n: "%n byte(s)" reads "1 byte", "2 bytes". lupdate takes these
// calls as translate(context, source, disambiguation, n).
std::string Tr(const char* context, const char* source, const char* disambiguation, long long n);
QString QTr(const char* context, const char* source, const char* disambiguation, long long n);

// A note about what the board sent, in two forms: `original`, the program's
// own words, which the command line prints (its note lines are read by
// scripts and never change with the language), and `translated`, which the
// window shows. `source` is marked where it is written with
// QT_TRANSLATE_NOOP or, with a count n (n >= 0, %n), QT_TRANSLATE_N_NOOP.
struct NoteText {
  std::string original;
  std::string translated;
};
NoteText MakeNote(const char* source, std::initializer_list<std::string> args, long long n = -1);

// text with %1, %2... replaced by the arguments, in one pass, so that an
// argument that holds "%2" (a file name can) stays as it is.
std::string Fill(const std::string& text, std::initializer_list<std::string> args);

// The translation that the environment asks for: "en", "ja", or empty for the
// program's original texts. The locale is the first of LC_ALL, LC_MESSAGES
// and LANG that is set; the C and POSIX locales keep the original texts
// whatever LANGUAGE says, as gettext does. Otherwise LANGUAGE's list, then
// the locale's own language, give the first language translated.
std::string ChooseLanguage(const char* lcAll, const char* lcMessages, const char* lang, const char* language);
std::string LanguageFromEnvironment();

// Replaces the installed translation (the program's and Qt's own) with
// language's; empty restores the original texts. False when language has no
// translation of the program.
bool SetLanguage(const std::string& language);

}  // namespace quilvane
