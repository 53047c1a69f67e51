// `tunsel-dev translate` and `tunsel-dev ui-language`: the desktop's interface languages.
//
//   translate LANG TEMPLATE [ARG...]   the template in LANG ("en", "pl", …, or "system"),
//                                      its placeholders filled; one line
//   ui-language                        the code of the language "system" stands for; one line
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "output.h"
#include "tunsel-i18n/language.h"
#include "tunsel-i18n/system_language.h"
#include "tunsel-i18n/translation.h"

namespace tunsel::dev {
namespace {

using i18n::Language;

// Writes by length, because a string_view need not end in a null character. It returns 0 so that
// callers can use it directly as their exit status.
int print_line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

// The language is checked before the template is looked up, so a wrong code is an error and
// doesn't fall back to English.
int run_translate(std::span<const std::string> args) {
  if (args.size() < 2) {
    return fail_with(invalid_option("translate needs a language and a template",
                                    "tunsel-dev translate LANG TEMPLATE [ARG...]"));
  }
  const std::optional<Language> language = i18n::language_from_code(args[0]);
  if (!language) {
    return fail_with(invalid_option("unknown language: " + args[0],
                                    "one of en, pl, uk, de, cs, sk, fr, system"));
  }
  // With exactly two arguments the subspan is empty, which is valid: a template without
  // placeholders needs no more.
  return print_line(i18n::translate(*language, args[1], args.subspan(2)));
}

// Refuses extra words rather than ignoring them, so a language code typed here by mistake isn't
// taken for a setting.
int run_ui_language(std::span<const std::string> args) {
  if (!args.empty()) return fail_with(invalid_option("ui-language takes no arguments"));
  // Goes through the detected language and back to its code, so the printed word is a concrete
  // code and not "system".
  return print_line(i18n::language_code(i18n::detect_system_language()));
}

// The two commands are registered apart, each with its own function, and share only print_line.
// Neither depends on the other being registered first.
const CommandRegistration translate_registration(Command{
    "translate", "an interface text in one of the seven languages",
    "usage:\n"
    "  tunsel-dev translate LANG TEMPLATE [ARG...]\n"
    "LANG is en, pl, uk, de, cs, sk, fr or system. The English TEMPLATE is looked up in the\n"
    "catalogue of LANG (unknown texts stay English) and {0}, {1}, ... are filled with the\n"
    "arguments. Prints one line.\n",
    run_translate});

const CommandRegistration ui_language_registration(Command{
    "ui-language", "the language the \"system\" setting stands for",
    "usage:\n"
    "  tunsel-dev ui-language\n"
    "Prints the code of the language found from LANGUAGE, LC_ALL, LC_MESSAGES and LANG\n"
    "(English when none is known).\n",
    run_ui_language});

}  // namespace
}  // namespace tunsel::dev
