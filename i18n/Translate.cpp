/*
 * Chooses the interface language from the locale variables, installs its translators and builds
 * translated texts. LanguageFromEnvironment yields a language code or an empty string, and
 * SetLanguage takes either. The lookups return finished strings, so a text made before SetLanguage
 * keeps its old language. The two installed translators are the state that the calls share.
 */
#include "Translate.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace quilvane {

namespace {

// The languages the program carries a translation for.
constexpr const char* kTranslated[] = {"en", "ja"};

// "ja_JP.UTF-8" gives "ja"; a name with none of these separators is returned whole.
std::string LanguageOf(const std::string& name) {
  const std::size_t end = name.find_first_of("_.@");
  return name.substr(0, end);
}

std::string Translated(const std::string& name) {
  const std::string language = LanguageOf(name);
  for (const char* t : kTranslated) {
    if (language == t) return language;
  }
  return std::string();
}

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

std::unique_ptr<QTranslator> g_program;
std::unique_ptr<QTranslator> g_qt;

}  // namespace

std::string Tr(const char* context, const char* source) {
  return QCoreApplication::translate(context, source).toStdString();
}

// Replaces %1 to %9 in a single pass, so a file name that itself contains "%2" goes in unchanged.
// A placeholder without a matching value stays as it is.
std::string Fill(const std::string& text, std::initializer_list<std::string> args) {
  const std::vector<std::string> values(args);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character below '1' wraps round to a huge index and fails the range test below, as does
    // the size used for the last character.
    const std::size_t n = i + 1 < text.size() ? static_cast<std::size_t>(text[i + 1] - '1') : values.size();
    if (text[i] == '%' && n < values.size()) {
      out += values[n];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

QString QTr(const char* context, const char* source) { return QCoreApplication::translate(context, source); }

QString QTr(const char* context, const char* source, const char* disambiguation) {
  return QCoreApplication::translate(context, source, disambiguation);
}

QString QTr(const char* context, const char* source, const char* disambiguation, long long n) {
  // Qt takes the count as an int and reads a negative one as no count at all, so the value is
  // limited before the conversion.
  const int count = static_cast<int>(std::clamp<long long>(n, 0, std::numeric_limits<int>::max()));
  QString text = QCoreApplication::translate(context, source, disambiguation, count);
  // Qt puts n in for %n whether or not a translation was found; without one
  // the source's "(s)" is still there to settle.
  text.replace(QStringLiteral("(s)"), count == 1 ? QString() : QStringLiteral("s"));
  return text;
}

std::string Tr(const char* context, const char* source, const char* disambiguation, long long n) {
  return QTr(context, source, disambiguation, n).toStdString();
}

NoteText MakeNote(const char* source, std::initializer_list<std::string> args, long long n) {
  // A negative n means a note without a count. Either way the untranslated text comes first and
  // the translated one second.
  if (n < 0) return {Fill(source, args), Fill(Tr("Quilvane", source), args)};
  QString original = QString::fromUtf8(source);
  // The count goes in before the arguments, so that "%n" or "(s)" inside an argument is left
  // alone.
  original.replace(QStringLiteral("%n"), QString::number(n));
  original.replace(QStringLiteral("(s)"), n == 1 ? QString() : QStringLiteral("s"));
  return {Fill(original.toStdString(), args), Fill(Tr("Quilvane", source, nullptr, n), args)};
}

std::string ChooseLanguage(const char* lcAll, const char* lcMessages, const char* lang, const char* language) {
  // The first variable that is set decides, even if its language has no translation; an empty one
  // counts as unset.
  const char* locale = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : IsSet(lang) ? lang : nullptr;
  if (locale == nullptr) return std::string();
  const std::string name = locale;
  // The plain C locale asks for untranslated text, so it is settled before the language list is
  // looked at.
  if (name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return std::string();
  if (IsSet(language)) {
    const std::string list = language;
    std::size_t start = 0;
    // The list is in order of preference: "fr:ja" gives "ja", as there is no French translation.
    // If nothing in it fits, the locale's own language is tried.
    while (start <= list.size()) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      const std::string chosen = Translated(list.substr(start, end - start));
      if (!chosen.empty()) return chosen;
      start = end + 1;
    }
  }
  return Translated(name);
}

std::string LanguageFromEnvironment() {
  return ChooseLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"),
                        std::getenv("LANGUAGE"));
}

bool SetLanguage(const std::string& language) {
  // The old translators go first, so an empty language or a failed load leaves the source texts
  // showing.
  for (std::unique_ptr<QTranslator>* t : {&g_program, &g_qt}) {
    if (*t) QCoreApplication::removeTranslator(t->get());
    t->reset();
  }
  if (language.empty()) return true;
  auto program = std::make_unique<QTranslator>();
  if (!program->load(QStringLiteral(":/i18n/quilvane_%1.qm").arg(QString::fromStdString(language)))) return false;
  QCoreApplication::installTranslator(program.get());
  // Qt keeps only a pointer to an installed translator, so the object must live on here; moving
  // the unique_ptr does not change its address.
  g_program = std::move(program);
  // Qt's own dialogs and buttons, where the system has their translation.
  auto qt = std::make_unique<QTranslator>();
  if (qt->load(QStringLiteral("qtbase_%1").arg(QString::fromStdString(language)),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt.get());
    g_qt = std::move(qt);
  }
  return true;
}

}  // namespace quilvane
